/*
 * Draws a round socket back to front: a soft shadow, a shaded metal disc, a dark hole and a small
 * grey centre. The drawing is static and needs only a painter and a diameter, so it also works
 * without an item.
 */
#include "UI/Tower/TowerJack.h"

#include <QPainter>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"

namespace quavel {

TowerJack::TowerJack(double size, QGraphicsItem* parent) : QGraphicsItem(parent), size_(size) {
    setAcceptedMouseButtons(Qt::NoButton);
    setCacheMode(DeviceCoordinateCache);
}

void TowerJack::paintJack(QPainter& p, double s) {
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(s / 2, s / 2);
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, s, s));
    MeterPaint::glow(p, disc.translated(0, 1.5), Alu::black(0.35), 1.5);
    QLinearGradient body(0, 0, 0, s);
    body.setColorAt(0, Alu::grey(0.95));
    body.setColorAt(1, Alu::grey(0.55));
    p.fillPath(disc, body);
    p.setPen(QPen(Alu::black(0.5), 0.8));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the line stays inside the disc.
    p.drawEllipse(QRectF(0.4, 0.4, s - 0.8, s - 0.8));
    p.setPen(Qt::NoPen);
    p.setBrush(Alu::black(0.9));
    p.drawEllipse(c, s * 0.25, s * 0.25);
    p.setBrush(Alu::grey(0.35));
    p.drawEllipse(c, s * 0.09, s * 0.09);
}

// The margin holds the shadow, deeper below because the shadow is shifted down; the item's cached
// picture ends at this rectangle.
QRectF TowerJack::boundingRect() const { return QRectF(0, 0, size_, size_).adjusted(-4, -4, 4, 6); }

void TowerJack::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) { paintJack(*p, size_); }

}  // namespace quavel
