/*
 * Converts values to knob positions and pointer positions back to values over the same usable
 * width, holding both to the ends of the track.
 */
#include "UI/Kit/SliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace quavel {

namespace {

double unit(double f) {
    // NaN is tested by name because it fails every comparison and would pass through std::min.
    if (std::isnan(f) || f < 0) return 0;
    return std::min(f, 1.0);
}

}  // namespace

double SliderGeometry::usableWidth() const { return std::max(width - knob, 1.0); }

double SliderGeometry::fraction(double value) const {
    return unit((value - lower) / std::max(upper - lower, 0.0001));
}

double SliderGeometry::knobX(double value) const { return knob / 2 + usableWidth() * fraction(value); }

// With width 120, knob 20 and range 0 to 10, x = 60 gives (60 − 10) / 100 = 0.5, so the value is
// 5; any x up to 10 gives the lower bound.
double SliderGeometry::valueAt(double x) const {
    return lower + (upper - lower) * unit((x - knob / 2) / usableWidth());
}

double SliderGeometry::height() const { return std::max(knob, kMinimumHeight); }

}  // namespace quavel
