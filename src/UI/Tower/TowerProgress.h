#pragma once
// A thin amber seek bar, `width` wide and 12 high: the track, and the fill
// up to the play position the owner passes. A click or drag reports one
// position 0…1 where it is released; nothing is reported while it moves.
// The fill is repainted once its end has moved by a device pixel.

#include <QGraphicsObject>

#include <algorithm>
#include <functional>

namespace quavel {

class TowerProgress : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double kHeight = 12;

    TowerProgress(double width, std::function<void(double)> onSeek, QGraphicsItem* parent = nullptr);

    static double seekFraction(double x, double width) { return std::clamp(x / std::max(width, 1.0), 0.0, 1.0); }

    void setFraction(double fraction);
    double fraction() const { return fraction_; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;

private:
    double width_;
    std::function<void(double)> onSeek_;
    double fraction_ = 0;
    // The fraction of the last repaint asked for, and the device pixels a unit at the last paint.
    double shown_ = 0;
    double pixels_ = 1;
};

}  // namespace quavel
