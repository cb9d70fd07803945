/*
 * Builds the look's colours and gradients from fixed numbers, keeping no state between calls. A
 * gradient takes its geometry from the rectangle passed in, so a shape needs one made for its own
 * rectangle; one made for another would shift the stops.
 */
#include "UI/Kit/GoldPalette.h"

namespace quavel {

namespace {

// Channels run from 0 to 1: 0.84 comes to about 214 of 255, which is hex D6.
QColor rgbF(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor grey(double white) { return rgbF(white, white, white); }

}  // namespace

namespace Gold {
QColor base() { return rgbF(0.84, 0.67, 0.36); }
QColor light() { return rgbF(0.98, 0.86, 0.58); }
QColor dark() { return rgbF(0.55, 0.40, 0.16); }
QColor text() { return rgbF(0.87, 0.72, 0.43); }

QLinearGradient fill(const QRectF& rect) {
    QLinearGradient g(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    g.setColorAt(0, dark());
    g.setColorAt(0.5, base());
    g.setColorAt(1, light());
    return g;
}

QLinearGradient ring(const QRectF& rect) {
    QLinearGradient g(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
    g.setColorAt(0, light());
    g.setColorAt(0.5, base());
    g.setColorAt(1, dark());
    return g;
}

QRadialGradient knob(const QRectF& rect) {
    const QPointF centre(rect.left() + rect.width() * 0.35, rect.top() + rect.height() * 0.3);
    // For a 20 × 20 rectangle at the origin the centre is (7, 6) and the radius 14. The lower
    // right rim lies up to 15 away, past the last stop, and stays plain dark().
    QRadialGradient g(centre, rect.width() * 0.7);
    g.setColorAt(0, light());
    g.setColorAt(0.5, base());
    g.setColorAt(1, dark());
    return g;
}
}  // namespace Gold

namespace Graphite {
QColor bg() { return rgbF(0.085, 0.093, 0.105); }
QColor side() { return rgbF(0.075, 0.082, 0.094); }
QColor panel() { return rgbF(0.115, 0.125, 0.14); }
QColor panelHi() { return rgbF(0.15, 0.16, 0.18); }
QColor line() { return rgbF(1, 1, 1, 0.07); }
QColor text() { return grey(0.93); }
QColor sub() { return grey(0.66); }
QColor dim() { return grey(0.48); }
QColor green() { return rgbF(0.30, 0.85, 0.45); }
}  // namespace Graphite

}  // namespace quavel
