/*
 * Draws the plinth into a kept layer and copies that picture on later frames. paint() hands
 * drawWood() to the layer, which runs it again only when its picture no longer fits the painter.
 */
#include "UI/Tower/TowerCabinet.h"

#include <QPainter>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/AluminiumTexture.h"

namespace quavel {

TowerCabinet::TowerCabinet(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

int TowerCabinet::grainCount(double height) {
    if (height <= 4) return 0;
    int n = 0;
    // Must keep the start and step of the loop in drawWood(). For a height of 70 the last stroke
    // is at y = 68, which makes 21.
    for (double y = 4; y < height; y += 3.2) ++n;
    return n;
}

// The margin holds the shadow, which lies 6 lower than the box: hence 28 below against 22
// elsewhere.
QRectF TowerCabinet::boundingRect() const { return QRectF(0, 0, kWidth, kHeight).adjusted(-22, -22, 22, 28); }

void TowerCabinet::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // Never changes: drawn once per scale and place on the pixels, then copied.
    wood_.paint(*p, boundingRect(), QString(), [](QPainter& q) { drawWood(&q); });
}

void TowerCabinet::drawWood(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, kWidth, kHeight);
    QPainterPath box;
    box.addRect(r);
    MeterPaint::glow(*p, box.translated(0, 6), Alu::black(0.6), 10);
    QLinearGradient wood(0, 0, 0, kHeight);
    wood.setColorAt(0, Alu::rgb(0.30, 0.16, 0.09));
    wood.setColorAt(1, Alu::rgb(0.13, 0.065, 0.035));
    p->fillRect(r, wood);
    std::uint64_t state = kSeed;
    p->setBrush(Qt::NoBrush);
    for (double y = 4; kHeight > 4 && y < kHeight; y += 3.2) {
        const double e = AluminiumTexture::nextShade(state);
        QPainterPath grain;
        grain.moveTo(0, y);
        // One shade sets both bend and darkness: 0.5 gives a straight line, 1 bows it by 3 down,
        // then 3 up, and ends it 2 lower.
        grain.cubicTo(0.3 * kWidth, y + e * 6 - 3, 0.7 * kWidth, y - (e * 6 - 3), kWidth, y + e * 4 - 2);
        p->setPen(QPen(Alu::black(e * 0.14 + 0.1), 0.8));
        p->drawPath(grain);
    }
    p->fillRect(QRectF(0, 0, kWidth, 1.2), Alu::white(0.16));
}

}  // namespace quavel
