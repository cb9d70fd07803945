#pragma once
// The time slider of the now-playing bar and window: a plain slider in
// milliseconds under AbsoluteSliderStyle that follows the playing position.
// Main thread.

class QSlider;

namespace quavel::TimeSlider {

// Style, no keyboard focus, a first range of one second.
void setUp(QSlider& slider);

// Shows `position` of `duration` (seconds; a duration that is not finite
// counts as one second). The handle is set only when it moves by a device
// pixel, so a status tick that moves nothing on screen repaints nothing, and
// never while the user drags it.
void follow(QSlider& slider, double position, double duration);

}  // namespace quavel::TimeSlider
