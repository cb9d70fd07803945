#pragma once
// Drawing shared by the meter faces: fitting an aspect ratio into a space,
// the dark shadowed bezel the instruments sit in, and a blurred glow layer.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <functional>

class QPainter;

namespace quavel::MeterPaint {

// The largest rectangle of width : height = aspect centred in `space`.
QRectF fit(const QRectF& space, double aspect);

// How far outside its rectangle the bezel's shadow reaches.
constexpr double kShadowReach = 16;

// Radius 10, grey 0.16 → 0.07 from top to bottom, a soft black shadow below.
void bezel(QPainter& p, const QRectF& rect);

// Fills `path` in `color` blurred by `radius` (a soft glow), composited over p.
void glow(QPainter& p, const QPainterPath& path, const QColor& color, double radius);

// The coverage of a path, rasterized once for glows of it up to `radius`.
class Mask {
public:
    Mask(const QPainterPath& path, double radius);
    // The glow of the path as glow() draws it; radius at most the mask's.
    void glow(QPainter& p, const QColor& color, double radius) const;
    // Its picture and the area it covers (logical units); null when empty.
    QImage blurred(const QColor& color, double radius, QRectF& area) const;

private:
    QImage coverage_;
    QRectF area_;
    int pad_ = 0;
};

// Runs `draw()` clipped to `rect` (the painter's units) as an antialiased
// clip to it would weigh each pixel, for drawings that never reach its left
// and right edges: the rectangle's whole rows of device pixels clip as a
// rectangle (no mask to rasterise), and each partly covered top or bottom
// row as a one-pixel rectangle at the share of it the rectangle covers.
// `draw` may run up to three times. A rounded rectangle clips the same way
// where the drawing keeps away from its corners.
void clipRows(QPainter& p, const QRectF& rect, const std::function<void()>& draw);

// Fills `path` with a drop shadow (black at `alpha`, blur `radius`, offset).
void shadowedFill(QPainter& p, const QPainterPath& path, const QColor& fill, double alpha, double radius,
                  QPointF offset);

}  // namespace quavel::MeterPaint
