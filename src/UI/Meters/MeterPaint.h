#pragma once
// Drawing shared by the meter faces: fitting an aspect ratio into a space,
// the dark shadowed bezel the instruments sit in, and a blurred glow layer.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace quavel::MeterPaint {

// The largest rectangle of width : height = aspect centred in `space`.
QRectF fit(const QRectF& space, double aspect);

// Radius 10, grey 0.16 → 0.07 from top to bottom, a soft black shadow below.
void bezel(QPainter& p, const QRectF& rect);

// Fills `path` in `color` blurred by `radius` (a soft glow), composited over p.
void glow(QPainter& p, const QPainterPath& path, const QColor& color, double radius);

// Fills `path` with a drop shadow (black at `alpha`, blur `radius`, offset).
void shadowedFill(QPainter& p, const QPainterPath& path, const QColor& fill, double alpha, double radius,
                  QPointF offset);

}  // namespace quavel::MeterPaint
