#pragma once
// Where a horizontal slider's knob sits and which value a pointer position
// means: the knob's centre runs over the usable width max(width − knob, 1)
// starting half a knob in from the left. Pure arithmetic, any thread.

namespace quavel {

struct SliderGeometry {
    double width = 0;  // the slider's width
    double knob = 0;   // the knob's diameter
    double lower = 0;
    double upper = 1;

    static constexpr double kMinimumHeight = 20;

    double usableWidth() const;
    // (value − lower) ÷ max(upper − lower, 0.0001), held to 0 … 1; NaN → 0.
    double fraction(double value) const;
    // The knob's centre for a value.
    double knobX(double value) const;
    // The value under a pointer at x (never rounded or stepped).
    double valueAt(double x) const;
    // The slider is never lower than 20, nor than its knob.
    double height() const;
};

}  // namespace quavel
