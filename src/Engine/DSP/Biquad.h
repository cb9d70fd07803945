#pragma once
// Second-order filter coefficients of one EQ band (the usual cookbook shapes),
// also used by the rack and the tower to draw response curves.

#include "Records/DSPSettings.h"

namespace quavel {

// Normalised so that the leading denominator coefficient is 1.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    BiquadCoefficients() = default;
    BiquadCoefficients(double b0_, double b1_, double b2_, double a1_, double a2_)
        : b0(b0_), b1(b1_), b2(b2_), a1(a1_), a2(a2_) {}
    // The band's filter at sampleRate Hz. The frequency is kept within
    // 10 Hz … 0.49 × sampleRate and q is at least 0.1; pass filters ignore the gain.
    BiquadCoefficients(const EQBand& band, double sampleRate);

    // |H| at frequency Hz for a filter running at sampleRate Hz.
    double magnitude(double frequency, double sampleRate) const;
    // The same in dB, floored at -240 dB.
    double magnitudeDB(double frequency, double sampleRate) const;

    bool operator==(const BiquadCoefficients&) const = default;
};

}  // namespace quavel
