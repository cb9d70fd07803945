#pragma once
// Whether a view is on screen: shown, inside a shown window that is not
// minimised nor covered whole by other windows, and not lying whole under the
// program's own windows above its window (`UI/Kit/WindowCover`); and which
// part of it shows. A view repaints only that part of what moves; what of
// it shows anew is painted at once. Views with frame work start it when this turns true and stop
// it when it turns false, so hidden or minimised meters cost nothing per
// frame. It follows the view when the view itself moves to another
// window. Main thread.

#include <QObject>
#include <QPointer>
#include <QRegion>

class QWidget;

namespace quavel {

class OnScreen : public QObject {
    Q_OBJECT
public:
    explicit OnScreen(QWidget* view);

    bool value() const { return on_; }
    // The part of the view that can be seen, in its coordinates.
    const QRegion& shown() const { return shown_; }

signals:
    void changed(bool onScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void check();

    QWidget* view_;
    QPointer<QWidget> window_;
    bool on_ = false;
    QRegion shown_;
};

}  // namespace quavel
