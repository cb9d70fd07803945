#include "UI/Kit/TimeSlider.h"

#include <QSlider>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "UI/Kit/AbsoluteSliderStyle.h"

namespace quavel::TimeSlider {

void setUp(QSlider& slider) {
    // A style of its own (by name): a proxy owns its base style, so it must not wrap the application's.
    auto* style = new AbsoluteSliderStyle(slider.style()->name());
    style->setParent(&slider);
    slider.setStyle(style);
    slider.setFocusPolicy(Qt::NoFocus);
    slider.setRange(0, 1000);
}

void follow(QSlider& slider, double position, double duration) {
    const double range = std::isfinite(duration) ? std::max(duration, 1.0) : 1.0;
    slider.setMaximum(int(std::min(range, 1.0e6) * 1000));
    if (slider.isSliderDown()) return;
    const int value = int(std::lround(std::clamp(position, 0.0, range) * 1000));
    const int span = int(std::lround(slider.width() * slider.devicePixelRatioF()));
    const auto at = [&](int v) {
        return QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), v, std::max(span, 1));
    };
    if (span <= 0 || at(value) != at(slider.value())) slider.setValue(value);
}

}  // namespace quavel::TimeSlider
