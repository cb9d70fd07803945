#pragma once
// A round indicator lamp: lit (its colour, glowing) only while switched on
// and the tower is powered, else dark grey. The item's origin is the
// top-left corner of its size × size square.

#include <QGraphicsObject>

namespace quavel {

class TowerEnvironment;

class TowerLamp : public QGraphicsObject {
    Q_OBJECT
public:
    TowerLamp(QColor color, double size, const TowerEnvironment* env = nullptr, QGraphicsItem* parent = nullptr);

    static void paintLamp(QPainter& p, const QRectF& rect, bool lit, const QColor& color);

    void setOn(bool on);
    bool on() const { return on_; }
    bool lit() const;

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QColor color_;
    double size_;
    const TowerEnvironment* env_;
    bool on_ = false;
};

}  // namespace quavel
