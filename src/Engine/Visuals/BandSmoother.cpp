/*
 * Moves each band's level towards its target and lets a peak ride on it. The level is updated
 * first, so the peak is held against the new one and never ends a step below it.
 */
#include "Engine/Visuals/BandSmoother.h"

#include <algorithm>
#include <cmath>

namespace quavel {

const std::vector<double>& BandSmoother::centers() {
    static const std::vector<double> c{20,   25,   31.5, 40,   50,   63,    80,    100,   125,   160,  200,
                                       250,  315,  400,  500,  630,  800,   1000,  1250,  1600,  2000, 2500,
                                       3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    return c;
}

void BandSmoother::step(double dt, const std::vector<double>& targets) {
    if (!(dt > 0)) return;
    for (size_t i = 0; i < kBands; ++i) {
        const double t = i < targets.size() ? targets[i] : 0.0;
        double L = levels_[i];
        const double tau = L < t ? 0.025 : 0.3;
        // The exponential makes the frame rate irrelevant: for a steady target, two steps of 10 ms
        // equal one of 20 ms.
        L += (t - L) * (1.0 - std::exp(-dt / tau));
        levels_[i] = L;
        if (L >= peaks_[i]) {
            peaks_[i] = L;
            hold_[i] = 1.2;
        } else {
            hold_[i] -= dt;
            if (hold_[i] <= 0) peaks_[i] = std::max(peaks_[i] - 0.22 * dt, L);
        }
    }
}

bool BandSmoother::below(double floor) const {
    for (size_t i = 0; i < kBands; ++i)
        if (!(levels_[i] < floor) || !(peaks_[i] < floor)) return false;
    return true;
}

}  // namespace quavel
