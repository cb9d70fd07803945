#pragma once
// A round knob with a pointer, bound to a value 0…1 (0.5 straight up). A
// drag counts right and up as more, left and down as less, from the value
// the drag started at; with two or more steps the value snaps to them, else
// an optional centre detent snaps near 0.5, where a double click also
// resets it. Off, the tower's knobs ignore every gesture. The item's origin
// is the top-left corner of its size × size square.

#include <QGraphicsObject>

#include <optional>

#include "UI/Tower/TowerBinding.h"

namespace quavel {

class TowerEnvironment;

class TowerKnob : public QGraphicsObject {
    Q_OBJECT
public:
    struct Spec {
        double size = 40;
        int steps = 0;              // below 2: continuous
        double sweep = 270;         // degrees from value 0 to value 1
        bool detentCenter = false;
        double pixelsPerFullTurn = 150;  // drag that moves the value by 1
    };

    TowerKnob(TowerBinding<double> value, Spec spec, const TowerEnvironment* env = nullptr,
              QGraphicsItem* parent = nullptr);

    // The value a drag by (dx, dy) from `start` gives.
    static double dragValue(double start, double dx, double dy, const Spec& spec);
    // Degrees clockwise from straight up for a value.
    static double pointerAngle(double value, double sweep) { return sweep * (value - 0.5); }
    // Draws the knob in the square (0, 0, size, size).
    static void paintKnob(QPainter& p, double size, double angle);

    const Spec& spec() const { return spec_; }
    bool dragging() const { return startValue_.has_value(); }
    // Redraws when the bound value changed since the last drawing.
    void sync();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override;

private:
    void dragTo(QPointF translation);

    TowerBinding<double> value_;
    Spec spec_;
    const TowerEnvironment* env_;
    std::optional<double> startValue_;
    double drawn_ = -1;
};

}  // namespace quavel
