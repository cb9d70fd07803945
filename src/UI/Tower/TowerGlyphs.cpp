/*
 * Builds each symbol as a QPainterPath around the origin, with measures given as fractions of half
 * the side, so one set of numbers serves every size. path() picks the shape by name and takes its
 * solid triangles from a shared helper, while stroked() names the results that are open lines. The
 * two must agree: a line glyph left out of stroked() would be filled by a caller that goes by it.
 */
#include "UI/Tower/TowerGlyphs.h"

#include <QPolygonF>

namespace quavel::TowerGlyphs {
namespace {

// The base is upright and s tall, and the triangle spans x0 to x0 + 0.8 s whichever way it points,
// so callers can place it by its left edge alone.
QPainterPath triangle(double x0, double s, bool right) {
    QPainterPath p;
    const double h = s * 0.5;
    if (right) {
        p.moveTo(x0, -h);
        p.lineTo(x0 + s * 0.8, 0);
        p.lineTo(x0, h);
    } else {
        p.moveTo(x0 + s * 0.8, -h);
        p.lineTo(x0, 0);
        p.lineTo(x0 + s * 0.8, h);
    }
    p.closeSubpath();
    return p;
}

}  // namespace

bool stroked(std::string_view symbol) {
    return symbol == "power" || symbol == "chevron.left" || symbol == "chevron.right" || symbol == "chevron.up" ||
           symbol == "chevron.down";
}

QPainterPath path(std::string_view s, double size) {
    const double u = size / 2;  // half side
    QPainterPath p;
    if (s == "play.fill") {
        p = triangle(-u * 0.7, u * 1.7, true);
    } else if (s == "pause.fill") {
        p.addRoundedRect(-u * 0.72, -u * 0.8, u * 0.5, u * 1.6, u * 0.08, u * 0.08);
        p.addRoundedRect(u * 0.22, -u * 0.8, u * 0.5, u * 1.6, u * 0.08, u * 0.08);
    } else if (s == "stop.fill") {
        p.addRoundedRect(-u * 0.72, -u * 0.72, u * 1.44, u * 1.44, u * 0.12, u * 0.12);
    } else if (s == "eject.fill") {
        QPolygonF roof({QPointF(0, -u * 0.85), QPointF(u * 0.85, u * 0.15), QPointF(-u * 0.85, u * 0.15)});
        p.addPolygon(roof);
        p.closeSubpath();
        p.addRect(-u * 0.85, u * 0.4, u * 1.7, u * 0.38);
    } else if (s == "record.circle" || s == "circle.fill" || s == "record.circle.fill") {
        p.addEllipse(QPointF(0, 0), u * 0.7, u * 0.7);
    } else if (s == "backward.end.fill" || s == "forward.end.fill") {
        const bool fwd = s == "forward.end.fill";
        // Forward, the triangle spans −0.75 u to 0.45 u and the bar starts at 0.5 u; backward
        // mirrors this, bar first, with a similar narrow gap.
        p = triangle(fwd ? -u * 0.75 : -u * 0.45, u * 1.5, fwd);
        p.addRect(fwd ? u * 0.5 : -u * 0.8, -u * 0.75, u * 0.28, u * 1.5);
    } else if (s == "backward.fill" || s == "forward.fill") {
        const bool fwd = s == "forward.fill";
        // The first triangle ends at −0.02 u, just short of the second at 0. An overlap would be
        // left unfilled under the path's default odd-even rule.
        p = triangle(-u * 0.9, u * 1.1, fwd);
        p.addPath(triangle(0, u * 1.1, fwd));
    } else if (s == "power") {
        // A ring open at the top, with the bar through the opening.
        const QRectF ring(-u * 0.72, -u * 0.62, u * 1.44, u * 1.44);
        // Qt counts arc angles counter-clockwise from three o'clock: 125° plus 290° ends at 55°,
        // which leaves 70° open around the top.
        p.arcMoveTo(ring, 125);
        p.arcTo(ring, 125, 290);
        p.moveTo(0, -u * 0.85);
        p.lineTo(0, -u * 0.05);
    } else if (s == "chevron.left" || s == "chevron.right") {
        const double d = s == "chevron.right" ? 1 : -1;
        p.moveTo(-d * u * 0.3, -u * 0.65);
        p.lineTo(d * u * 0.35, 0);
        p.lineTo(-d * u * 0.3, u * 0.65);
    } else if (s == "chevron.up" || s == "chevron.down") {
        const double d = s == "chevron.down" ? 1 : -1;
        p.moveTo(-u * 0.65, -d * u * 0.3);
        p.lineTo(0, d * u * 0.35);
        p.lineTo(u * 0.65, -d * u * 0.3);
    } else {
        p.addEllipse(QPointF(0, 0), u * 0.3, u * 0.3);
    }
    return p;
}

}  // namespace quavel::TowerGlyphs
