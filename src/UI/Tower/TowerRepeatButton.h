#pragma once
// A tower key that steps at once when pressed and then every 0.18 s while
// held (the cassette deck's REW and FF). A release stops it; so do losing
// the pointer, being hidden or destroyed, and the tower switching off, so a
// lost release never leaves it seeking. The item's origin is the top-left
// corner of the face.

#include <QGraphicsObject>

#include <functional>
#include <memory>

#include "Player/Tower/TowerRepeatPress.h"

namespace quavel {

class TowerEnvironment;

class TowerRepeatButton : public QGraphicsObject {
    Q_OBJECT
public:
    TowerRepeatButton(QString symbol, QString label, double width, double height, std::function<void()> step,
                      const TowerEnvironment* env = nullptr, QGraphicsItem* parent = nullptr);
    ~TowerRepeatButton() override;

    bool pressed() const { return press_->pressed(); }
    // The step running repeats the press's first one.
    bool repeating() const { return press_->repeating(); }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    bool sceneEvent(QEvent* e) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void release();

    QString symbol_;
    QString label_;
    double width_;
    double height_;
    std::unique_ptr<TowerRepeatPress> press_;
};

}  // namespace quavel
