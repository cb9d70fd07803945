#pragma once
// A widget that paints what lies behind it itself before its own content, and
// so never asks its parent to repaint: the player windows' live widgets sit on
// translucent or textured surfaces and repaint 20 times a second. Main thread.

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <utility>

namespace quavel {

// Paints, in `widget`'s coordinates, what the window shows behind it.
using PaintBehind = std::function<void(QPainter& painter, const QWidget* widget)>;

template <class Base>
class Backed : public Base {
public:
    template <class... Args>
    explicit Backed(PaintBehind behind, Args&&... args) : Base(std::forward<Args>(args)...), behind_(std::move(behind)) {
        this->setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // Some styles mark sliders and buttons transparent when they polish them.
    bool event(QEvent* event) override {
        const bool handled = Base::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            this->setAttribute(Qt::WA_OpaquePaintEvent);
        return handled;
    }

    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setClipRegion(event->region());
            behind_(p, this);
        }
        Base::paintEvent(event);
    }

private:
    PaintBehind behind_;
};

}  // namespace quavel
