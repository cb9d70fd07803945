/*
 * Shows a position as a bar and turns a mouse release into a seek request. setFraction() stores
 * each new position but skips repaints too small to see, using the scale that paint() last
 * measured. A release only calls onSeek_; the fill moves when the owner passes a new position.
 */
#include "UI/Tower/TowerProgress.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <cmath>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"

namespace quavel {

TowerProgress::TowerProgress(double width, std::function<void(double)> onSeek, QGraphicsItem* parent)
    : QGraphicsObject(parent), width_(width), onSeek_(std::move(onSeek)) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void TowerProgress::setFraction(double fraction) {
    if (!std::isfinite(fraction)) fraction = 0;
    if (fraction == fraction_) return;
    fraction_ = fraction;
    const double from = std::clamp(shown_, 0.0, 1.0) * width_, to = std::clamp(fraction_, 0.0, 1.0) * width_;
    // shown_ stays put when a step is skipped, so small steps add up. At width 200 and 2 pixels a
    // unit, 0.500 to 0.502 is 0.8 pixels and waits; 0.503 makes 1.2 and repaints.
    if (std::abs(to - from) * pixels_ < 1) return;
    shown_ = fraction_;
    update();
}

QRectF TowerProgress::boundingRect() const { return QRectF(0, 0, width_, kHeight).adjusted(-7, -4, 7, 4); }

QPainterPath TowerProgress::shape() const {
    QPainterPath p;
    p.addRect(QRectF(0, 0, width_, kHeight));
    return p;
}

void TowerProgress::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // The lower limit keeps the scale above zero, as a zero would make setFraction() skip every
    // repaint.
    pixels_ = std::max(0.05, p->device()->devicePixelRatio() * std::abs(p->worldTransform().m11()));
    shown_ = fraction_;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(Alu::faded(Alu::amber(), 0.18));
    p->drawRoundedRect(QRectF(0, 4, width_, 4), 2, 2);
    const double w = std::clamp(fraction_, 0.0, 1.0) * width_;
    if (w <= 0) return;
    QPainterPath fill;
    fill.addRoundedRect(QRectF(0, 4, w, 4), 2, 2);
    MeterPaint::glow(*p, fill, Alu::faded(Alu::amber(), 0.8), 3);
    p->fillPath(fill, Alu::amber());
}

// Accepting the press makes this item the mouse grabber, which the release needs to arrive here.
void TowerProgress::mousePressEvent(QGraphicsSceneMouseEvent* e) { e->accept(); }

void TowerProgress::mouseReleaseEvent(QGraphicsSceneMouseEvent* e) {
    if (onSeek_) onSeek_(seekFraction(e->pos().x(), width_));
}

}  // namespace quavel
