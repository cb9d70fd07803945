/*
 * Turns each channel's mean square into a target in needle units, lets the spring-damper chase it
 * in short substeps, and runs the peak lamp's countdown. Targets, deflections and velocities carry
 * over from call to call, so step has to be called in time order, once per display frame.
 */
#include "Engine/Visuals/VUBallistics.h"

#include <algorithm>
#include <cmath>

namespace quavel {

bool VUBallistics::step(double dt, const Inputs& in) {
    if (!(dt > 0)) return false;
    // RMS of the sine whose peak sits at the reference level.
    const double ref = std::pow(10.0, in.referenceDBFS / 20.0) / std::sqrt(2.0);
    // At least one substep, none longer than 1 ms: a 60 Hz frame of 16.67 ms gives 17 substeps of
    // about 0.98 ms.
    const int n = std::max(1, int(std::ceil(dt / 0.001)));
    const double h = dt / n;
    for (size_t c = 0; c < 2; ++c) {
        if (c < in.meanSquares.size() && in.meanSquares[c] >= 0) {
            input_[c] = std::sqrt(double(in.meanSquares[c])) / ref;
        } else if (in.idle) {
            input_[c] = 0;
        }  // else: no new frames while playing, keep aiming at the last level
        const double u = input_[c];
        double x = deflection_[c];
        double v = velocity_[c];
        for (int i = 0; i < n; ++i) {
            v += h * (kOmegaSquared * (u - x) - kTwoZetaOmega * v);
            x += h * v;
            if (x < kLowerStop) {
                x = kLowerStop;
                v *= -0.28;
            } else if (x > kUpperStop) {
                x = kUpperStop;
                v *= -0.22;
            }
        }
        deflection_[c] = x;
        velocity_[c] = v;
        // The hold restarts before dt is taken off, so a peak lights the lamp in the same frame
        // whenever dt is under kLampSeconds.
        if (c < in.peaksDB.size() && in.peaksDB[c] >= kLampDB) peakHold_[c] = kLampSeconds;
        peakHold_[c] = std::max(peakHold_[c] - dt, 0.0);
        peakLit_[c] = peakHold_[c] > 0;
    }
    return true;
}

bool VUBallistics::resting() const {
    for (size_t c = 0; c < 2; ++c)
        if (input_[c] != 0 || std::abs(deflection_[c]) > 1e-3 || std::abs(velocity_[c]) > 1e-2 || peakLit_[c])
            return false;
    return true;
}

}  // namespace quavel
