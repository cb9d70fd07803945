/*
 * Draws a list of dB values as a line over a dark rounded frame. setCurve() takes the list over
 * and asks for a repaint, and paintEvent() has points() scale it to the widget's current size.
 */
#include "UI/DSP/IRCurve.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "UI/DSP/RackLook.h"

namespace quavel {

IRCurve::IRCurve(QWidget* parent) : QWidget(parent) {
    setFixedHeight(84);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void IRCurve::setCurve(std::vector<float> curve) {
    curve_ = std::move(curve);
    update();
}

std::vector<QPointF> IRCurve::points(const std::vector<float>& curve, double w, double h) {
    std::vector<QPointF> out;
    const size_t n = curve.size();
    if (n == 0) return out;
    // The values are spread evenly from edge to edge: five of them at w = 400 land at 0, 100, 200,
    // 300 and 400. A single value would divide by zero, so it uses 1 and lands at x = 0.
    const double d = n == 1 ? 1.0 : double(n - 1);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // t runs from 0 at the top to 1 at the bottom over 45 dB: +15 gives 0, 0 gives 1/3, −7.5
        // gives 0.5, and +20 is capped to 0. The test is negated because a comparison with NaN is
        // false.
        const float v = curve[i];
        // NaN counts as silence, like anything at or below −30 dB.
        const float t = !(v > -30.0f) ? 1.0f : (15.0f - std::min(v, 15.0f)) / 45.0f;
        out.emplace_back(w * double(i) / d, h * double(t));
    }
    return out;
}

void IRCurve::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, w, h), 6, 6);
    p.fillPath(frame, QColor::fromRgbF(0, 0, 0, 0.25f));
    QPen dashed(QColor::fromRgbF(1, 1, 1, 0.18f), 1);
    dashed.setDashPattern({3, 3});
    p.setPen(dashed);
    p.drawLine(QPointF(0, h / 3), QPointF(w, h / 3));
    const std::vector<QPointF> pts = points(curve_, w, h);
    // Without values, the frame and the 0 dB line remain.
    if (pts.empty()) return;
    QPainterPath curve;
    curve.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) curve.lineTo(pts[i]);
    p.strokePath(curve, QPen(RackLook::accent(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace quavel
