#pragma once
// The wooden plinth under the tower's units, 1080 × 70: a dark wood
// gradient, a grain of cubic strokes from a fixed seed (the same on every
// draw), a highlight along the top and a drop shadow.

#include <QGraphicsItem>

#include <cstdint>

#include "UI/Tower/TowerBlit.h"

namespace quavel {

class TowerCabinet : public QGraphicsItem {
public:
    static constexpr double kWidth = 1080;
    static constexpr double kHeight = 70;
    static constexpr std::uint64_t kSeed = 0xC0FFEE;

    explicit TowerCabinet(QGraphicsItem* parent = nullptr);

    // The grain's stroke count for a height (y = 4, 7.2, … below it; none at 4 or less).
    static int grainCount(double height);

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    static void drawWood(QPainter* p);
    TowerBlit::Layer wood_;
};

}  // namespace quavel
