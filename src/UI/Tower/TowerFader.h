#pragma once
// A vertical slide control with a zero mark in the middle of its travel,
// bound to a value −range…+range in steps of 0.5, with a centre detent
// (|v| ≤ 0.75 becomes 0). Only vertical movement counts, one to one with
// the cap; a double click returns it to 0. The item's origin is the
// top-left corner of its 26 × height frame.

#include <QGraphicsObject>

#include <optional>

#include "UI/Tower/TowerBinding.h"

namespace quavel {

class TowerEnvironment;

class TowerFader : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double kWidth = 26;

    TowerFader(TowerBinding<double> value, double range, double height, const TowerEnvironment* env = nullptr,
               QGraphicsItem* parent = nullptr);

    // The value a drag by dy (down positive) from `start` gives.
    static double dragValue(double start, double dy, double range, double height);
    // The cap's top edge below the frame's top for a value.
    static double capTop(double value, double range, double height);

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
    void dragTo(double dy);

    TowerBinding<double> value_;
    double range_;
    double height_;
    const TowerEnvironment* env_;
    std::optional<double> startValue_;
    double drawn_ = std::nan("");
};

}  // namespace quavel
