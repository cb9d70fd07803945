/*
 * Turns mouse drags into writes to a bound value and draws the pointer from that value. Presses
 * and moves go through dragTo(), which keeps the value the drag began with and hands the whole
 * travel to dragValue(), so snapping does not build up from one move to the next. The only copy of
 * the value kept for drawing is the last one painted, which sync() compares with the binding.
 */
#include "UI/Tower/TowerKnob.h"

#include <QConicalGradient>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {

TowerKnob::TowerKnob(TowerBinding<double> value, Spec spec, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), value_(std::move(value)), spec_(spec), env_(env) {
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::LeftButton);
}

double TowerKnob::dragValue(double start, double dx, double dy, const Spec& spec) {
    // Scene y grows downwards, so dy is subtracted. From 0.5, a drag of 30 right and 15 up at 150
    // pixels gives 0.8; with five steps that snaps to round(3.2) / 4 = 0.75.
    double v = start + (dx - dy) / spec.pixelsPerFullTurn;
    v = std::clamp(v, 0.0, 1.0);
    // Infinities are already clamped to 0 or 1 here, but NaN passes through clamp and has to be
    // caught before the rounding.
    if (!std::isfinite(v)) v = 0;
    if (spec.steps >= 2) {
        const double n = spec.steps - 1;
        v = std::round(v * n) / n;
    } else if (spec.detentCenter && std::fabs(v - 0.5) < 0.03) {
        v = 0.5;
    }
    return v;
}

void TowerKnob::sync() {
    if (value_.get() != drawn_) update();
}

QRectF TowerKnob::boundingRect() const {
    const double s = spec_.size;
    return QRectF(0, 0, s, s).adjusted(-0.15 * s - 2, -0.15 * s - 2, 0.15 * s + 2, 0.2 * s + 2);
}

// Only the disc takes the mouse; the default shape is the bounding rectangle, whose corners and
// shadow margin would catch presses too.
QPainterPath TowerKnob::shape() const {
    QPainterPath p;
    p.addEllipse(QRectF(0, 0, spec_.size, spec_.size));
    return p;
}

void TowerKnob::paintKnob(QPainter& p, double s, double angle) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, s, s);
    const QPointF c = square.center();
    QPainterPath disc;
    disc.addEllipse(square);
    MeterPaint::glow(p, disc.translated(0, 0.05 * s), Alu::black(0.45), 0.05 * s);

    QLinearGradient skirt(0, 0, 0, s);
    skirt.setColorAt(0, Alu::grey(0.30));
    skirt.setColorAt(1, Alu::grey(0.07));
    p.fillPath(disc, skirt);

    for (int i = 0; i < 72; ++i) {
        const double a = i * 5.0 * M_PI / 180.0;
        const QPointF dir(std::cos(a), std::sin(a));
        p.setPen(QPen(Alu::white(i % 2 == 0 ? 0.28 : 0.08), 0.7, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(c + dir * (s / 2 - 3), c + dir * (s / 2 - 0.5));
    }

    const QRectF capRect = square.adjusted(0.07 * s, 0.07 * s, -0.07 * s, -0.07 * s);
    // Qt's conical gradient runs counter-clockwise from its angle: start at
    // −35° and list the stops in reverse to turn clockwise from 35°.
    QConicalGradient cap(c, 360 - 35);
    const double greys[] = {0.97, 0.66, 0.93, 0.58, 0.97};
    // The first and last greys are equal, so no seam shows where the gradient closes.
    for (int i = 0; i < 5; ++i) cap.setColorAt(1.0 - i / 4.0, Alu::grey(greys[i]));
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawEllipse(capRect);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Alu::black(0.40), 0.7));
    p.drawEllipse(capRect.adjusted(0.35, 0.35, -0.35, -0.35));
    p.setPen(QPen(Alu::black(0.13), 0.6));
    p.drawEllipse(square.adjusted(0.2 * s, 0.2 * s, -0.2 * s, -0.2 * s));
    p.setPen(QPen(Alu::white(0.35), 0.6));
    p.drawEllipse(square.adjusted(0.3 * s, 0.3 * s, -0.3 * s, -0.3 * s));

    p.save();
    p.translate(c);
    // With the origin moved to the centre first, a pointer drawn straight up turns about the
    // knob's middle; positive angles turn clockwise.
    p.rotate(angle);
    const double w = std::max(0.055 * s, 2.0);
    const double h = 0.22 * s;
    p.setPen(Qt::NoPen);
    p.setBrush(Alu::ink());
    p.drawRoundedRect(QRectF(-w / 2, -0.31 * s - h / 2, w, h), w / 2, w / 2);
    p.restore();
}

void TowerKnob::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    drawn_ = value_.get();
    paintKnob(*p, spec_.size, pointerAngle(drawn_, spec_.sweep));
}

void TowerKnob::dragTo(QPointF t) {
    if (!TowerEnvironment::powered(env_)) return;
    // Taken once per drag: later moves bring the travel since the press, not since the previous
    // move.
    if (!startValue_) startValue_ = value_.get();
    if (value_.write(dragValue(*startValue_, t.x(), t.y(), spec_))) sync();
}

void TowerKnob::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    e->accept();
    // A press without travel can already write: with the centre detent, 0.52 becomes 0.5.
    dragTo({0, 0});
}

void TowerKnob::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    dragTo(e->scenePos() - e->buttonDownScenePos(Qt::LeftButton));
}

void TowerKnob::mouseReleaseEvent(QGraphicsSceneMouseEvent*) {
    startValue_.reset();
}

void TowerKnob::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) {
    // The second press of a double click is also the start of a drag.
    mousePressEvent(e);
    if (spec_.detentCenter && TowerEnvironment::powered(env_) && value_.write(0.5)) sync();
}

}  // namespace quavel
