/*
 * Turns vertical mouse movement into stepped values and draws the cap where the bound value puts
 * it. Press, move and double click write through the binding, and sync() then asks for a repaint
 * if the value differs from the one last painted. A gesture measures from the value it began with,
 * which is kept until the button is released.
 */
#include "UI/Tower/TowerFader.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {

TowerFader::TowerFader(TowerBinding<double> value, double range, double height, const TowerEnvironment* env,
                       QGraphicsItem* parent)
    : QGraphicsObject(parent), value_(std::move(value)), range_(range), height_(height), env_(env) {
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::LeftButton);
}

// The cap is 20 high, so its travel is the height less 20, and crossing it spans twice the range.
// With range 12 and height 120, dragging up 10 from 0 gives 2.4, which rounds to 2.5.
double TowerFader::dragValue(double start, double dy, double range, double height) {
    const double travel = std::max(height - 20, 1.0);
    double v = start + range * 2 * (-dy / travel);
    v = std::clamp(v, -range, range);
    if (!std::isfinite(v)) v = 0;
    v = std::round(v * 2) / 2;
    // The rounding to halves comes first, so 0.5 falls to 0 here and the smallest value left
    // beside it is 1.
    if (std::fabs(v) <= 0.75) v = 0;
    return v;
}

// With range 12 and height 120, the value 12 gives 0, 0 gives 50 and -12 gives 100. The range must
// not be zero, as it divides.
double TowerFader::capTop(double value, double range, double height) {
    const double t = (value + range) / (2 * range);
    return (height - 20) * (1 - t);
}

void TowerFader::sync() {
    // Before the first paint drawn_ is NaN, which is unequal to everything, so the repaint is
    // always asked for.
    if (value_.get() != drawn_) update();
}

QRectF TowerFader::boundingRect() const { return QRectF(0, 0, kWidth, height_).adjusted(-4, -4, 4, 6); }

QPainterPath TowerFader::shape() const {
    QPainterPath p;
    p.addRect(QRectF(0, 0, kWidth, height_));
    return p;
}

void TowerFader::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    drawn_ = value_.get();
    p->setRenderHint(QPainter::Antialiasing);
    const double cx = kWidth / 2;

    const QRectF slot(cx - 2.25, 2, 4.5, height_ - 4);
    QLinearGradient slotFill(slot.left(), 0, slot.right(), 0);
    slotFill.setColorAt(0, Alu::grey(0.02));
    slotFill.setColorAt(1, Alu::grey(0.2));
    p->setPen(Qt::NoPen);
    p->setBrush(slotFill);
    p->drawRoundedRect(slot, 2, 2);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(Alu::black(0.6), 0.6));
    p->drawRoundedRect(slot.adjusted(0.3, 0.3, -0.3, -0.3), 1.7, 1.7);

    p->fillRect(QRectF(cx - 7, height_ / 2, 14, 0.8), Alu::black(0.45));

    // The bound value may lie outside the range; clamping it for drawing only keeps the cap in its
    // slot.
    const double top = capTop(std::clamp(drawn_, -range_ * 1.0, range_ * 1.0), range_, height_);
    const QRectF cap(cx - 10, top, 20, 20);
    QPainterPath capPath;
    capPath.addRoundedRect(cap, 2.5, 2.5);
    QLinearGradient capFill(0, cap.top(), 0, cap.bottom());
    capFill.setColorAt(0, Alu::grey(0.98));
    capFill.setColorAt(0.5, Alu::grey(0.6));
    capFill.setColorAt(1, Alu::grey(0.82));
    MeterPaint::glow(*p, capPath.translated(0, 1.5), Alu::black(0.45), 1.6);
    p->fillPath(capPath, capFill);
    p->setPen(QPen(Alu::black(0.55), 0.8));
    p->drawRoundedRect(cap.adjusted(0.4, 0.4, -0.4, -0.4), 2.1, 2.1);
    p->fillRect(QRectF(cap.left(), cap.center().y() - 0.8, 20, 1.6), Alu::ink());
    for (int i = 0; i < 2; ++i) p->fillRect(QRectF(cap.left() + 3, cap.top() + 3 + i * 2.5, 14, 0.7), Alu::black(0.25));
}

void TowerFader::dragTo(double dy) {
    if (!TowerEnvironment::powered(env_)) return;
    // Later moves carry the whole distance since the press, so they must start from this value and
    // not from the one just written, or the movement would be added again each time.
    if (!startValue_) startValue_ = value_.get();
    if (value_.write(dragValue(*startValue_, dy, range_, height_))) sync();
}

void TowerFader::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    e->accept();
    // No movement still goes through the rounding, so with range 12 a press alone turns 3.3 into
    // 3.5.
    dragTo(0);
}

void TowerFader::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    dragTo(e->scenePos().y() - e->buttonDownScenePos(Qt::LeftButton).y());
}

void TowerFader::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { startValue_.reset(); }

void TowerFader::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) {
    mousePressEvent(e);
    if (TowerEnvironment::powered(env_) && value_.write(0)) sync();
}

}  // namespace quavel
