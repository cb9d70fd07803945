/*
 * Draws a slider and turns left-button drags into values. Code outside writes through setValue(),
 * which emits nothing; the user's changes come through dragTo() or choose(), which emit
 * valueChanged. SliderGeometry, built afresh from the current width and range, places the knob
 * when painting and reads the pointer when dragging. shown_ may trail value_, so that changes too
 * small to see gather until they are worth a repaint.
 */
#include "UI/Kit/GoldSlider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <QPainterPath>

#include "UI/Kit/GoldPalette.h"

namespace quavel {

GoldSlider::GoldSlider(double lower, double upper, double knob, double track, QWidget* parent)
    : QWidget(parent), lower_(lower), upper_(upper), knob_(knob), track_(track), value_(lower) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(SliderGeometry{0, knob_, lower_, upper_}.height())));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

SliderGeometry GoldSlider::geometryNow() const { return {double(width()), knob_, lower_, upper_}; }

void GoldSlider::setValue(double value) {
    if (value == value_) return;
    // Only a knob that moves by a device pixel is drawn again.
    const SliderGeometry g = geometryNow();
    // Measured from the value last drawn, not the value last set; otherwise a long run of steps
    // below a pixel would never move the knob. At a pixel ratio of 2, half a logical pixel is
    // enough.
    const bool moves = std::abs(g.knobX(value) - g.knobX(shown_)) * devicePixelRatioF() >= 1 || width() <= 0;
    // Stored even when no repaint follows, so value() stays exact and the next paint picks it up.
    value_ = value;
    if (!moves) return;
    shown_ = value;
    update();
}

// Leaves value_ alone, even if it now lies outside the range, and emits nothing.
void GoldSlider::setRange(double lower, double upper) {
    if (lower == lower_ && upper == upper_) return;
    lower_ = lower;
    upper_ = upper;
    update();
}

QSize GoldSlider::sizeHint() const { return {int(knob_ * 8), height()}; }
QSize GoldSlider::minimumSizeHint() const { return {int(knob_), height()}; }

void GoldSlider::paintEvent(QPaintEvent*) {
    // A paint may come from elsewhere, such as a resize, and it too draws value_, so the reference
    // for setValue() is renewed here.
    shown_ = value_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SliderGeometry g = geometryNow();
    const double w = width(), midY = height() / 2.0;
    const double x = g.knobX(value_);

    // Groove, from half a knob in to half a knob before the end.
    const QRectF groove(knob_ / 2, midY - track_ / 2, std::max(w - knob_, 0.0), track_);
    p.setPen(Qt::NoPen);
    // On graphite the groove is faint white; on a light surface faint black.
    const bool lightBack = palette().color(QPalette::Window).lightnessF() > 0.5f;
    p.setBrush(lightBack ? QColor::fromRgbF(0, 0, 0, 0.14f) : QColor::fromRgbF(1, 1, 1, 0.14f));
    p.drawRoundedRect(groove, track_ / 2, track_ / 2);

    // Fill up to the knob's centre; the gradient spans the fill itself.
    const QRectF fill(knob_ / 2, groove.top(), std::max(x - knob_ / 2, 0.0), track_);
    if (fill.width() > 0) {
        p.setBrush(Gold::fill(fill));
        p.drawRoundedRect(fill, track_ / 2, track_ / 2);
    }

    // Knob, with its drop shadow (black 50 %, 1 down, a soft 3 px edge).
    const double scale = dragging_ ? 1.12 : 1.0;
    // The knob grows about its centre: 16 becomes 17.92 while dragged.
    const double d = knob_ * scale;
    const QRectF knob(x - d / 2, midY - d / 2, d, d);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f / 3.5f));
        p.drawEllipse(knob.translated(0, 1).adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6));
    }
    p.setBrush(Gold::knob(knob));
    p.drawEllipse(knob);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 0.5));
    p.drawEllipse(knob.adjusted(0.25, 0.25, -0.25, -0.25));
}

void GoldSlider::choose(double value) {
    // std::clamp needs its bounds in order, so a range given backwards, such as 1 to 0, is sorted
    // first.
    value_ = std::clamp(value, std::min(lower_, upper_), std::max(lower_, upper_));
    update();
    emit valueChanged(value_);
}

void GoldSlider::setDragging(bool on) {
    if (on == dragging_) return;
    dragging_ = on;
    update();
}

void GoldSlider::dragTo(double x) {
    // Set before the signal goes out, so a slot that asks dragging() already sees the drag.
    dragging_ = true;
    value_ = geometryNow().valueAt(x);
    update();
    emit valueChanged(value_);
}

void GoldSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragTo(event->position().x());
}

void GoldSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    dragTo(event->position().x());
}

void GoldSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    // Cleared before dragEnded, so its slots find the drag over. The release position is not read:
    // the value is the one left by the last press or move.
    dragging_ = false;
    update();
    emit dragEnded(value_);
}

}  // namespace quavel
