#pragma once
// A headphone socket of the given outer diameter. The item's origin is the
// top-left corner of its square.

#include <QGraphicsItem>

namespace quavel {

class TowerJack : public QGraphicsItem {
public:
    explicit TowerJack(double size, QGraphicsItem* parent = nullptr);

    static void paintJack(QPainter& p, double size);

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    double size_;
};

}  // namespace quavel
