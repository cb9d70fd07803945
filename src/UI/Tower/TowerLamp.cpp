/*
 * Draws a lamp whose look depends on its own switch and on the tower's power, which is read again
 * at each paint. A change of either asks for a redraw, and paint() hands the combined state to the
 * static paintLamp().
 */
#include "UI/Tower/TowerLamp.h"

#include <QPainter>
#include <QRadialGradient>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {

TowerLamp::TowerLamp(QColor color, double size, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), color_(color), size_(size), env_(env) {
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::NoButton);
    // The item is cached, so without this redraw a power change would leave the old picture
    // standing. Having the lamp as context ends the connection when the lamp is destroyed.
    if (env_) connect(env_, &TowerEnvironment::poweredChanged, this, [this] { update(); });
}

void TowerLamp::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

bool TowerLamp::lit() const { return on_ && TowerEnvironment::powered(env_); }

void TowerLamp::paintLamp(QPainter& p, const QRectF& r, bool lit, const QColor& color) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(r);
    if (lit) MeterPaint::glow(p, disc, Alu::faded(color, 0.85), 0.7 * r.width());
    QRadialGradient fill(r.left() + 0.4 * r.width(), r.top() + 0.35 * r.height(), r.width());
    fill.setColorAt(0, lit ? color : Alu::grey(0.24));
    fill.setColorAt(1, lit ? Alu::faded(color, 0.75) : Alu::grey(0.10));
    p.fillPath(disc, fill);
    p.setPen(QPen(Alu::black(0.5), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.3, 0.3, -0.3, -0.3));
}

QRectF TowerLamp::boundingRect() const {
    // Leaves room for the glow, 17 on each side for a lamp of 10. It is the same when dark, so
    // switching never changes the item's geometry.
    const double pad = 1.5 * size_ + 2;
    return QRectF(0, 0, size_, size_).adjusted(-pad, -pad, pad, pad);
}

void TowerLamp::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    paintLamp(*p, QRectF(0, 0, size_, size_), lit(), color_);
}

}  // namespace quavel
