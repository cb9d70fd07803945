/*
 * Turns mean squares and peak levels into bar and marker positions. Both pass through position()
 * before any smoothing, so the speeds of rise and fall apply to the displayed scale, not to
 * decibels.
 */
#include "Engine/Visuals/LEDMeterModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quavel {

double LEDMeterModel::position(double dB) {
    static constexpr std::pair<double, double> table[] = {{-40, 0},    {-30, 0.2},  {-20, 0.42}, {-10, 0.64},
                                                          {-6, 0.76},  {-3, 0.87},  {0, 1}};
    if (!(dB > -40)) return 0;  // NaN too
    if (dB > 0) return 1;
    // Finds the first entry at or above dB and interpolates from the one before: -25 lies halfway
    // between -30 and -20, giving 0.31.
    for (size_t i = 1; i < std::size(table); ++i) {
        const auto [d1, p1] = table[i];
        if (d1 >= dB) {
            const auto [d0, p0] = table[i - 1];
            return p0 + (dB - d0) / (d1 - d0) * (p1 - p0);
        }
    }
    return 1;
}

LEDMeterModel::Bars LEDMeterModel::step(double time, const std::vector<float>& meanSquares,
                                        const std::vector<float>& peaksDB, bool running) {
    double dt = 0;
    if (last_ != 0) {
        const double d = time - last_;
        // A clock that steps back moves nothing, and a long gap counts as 0.1 s.
        dt = d < 0 ? 0 : std::min(d, 0.1);
    }
    last_ = time;
    const double fall = 0.5 * dt, rise = std::min(dt / 0.015, 1.0), peakFall = 0.35 * dt;
    for (size_t c = 0; c < 2; ++c) {
        // A negative mean square matches neither branch, so the bar keeps heading for its last
        // reading.
        if (!running) {
            rmsIn_[c] = -120;
        } else if (c < meanSquares.size() && meanSquares[c] >= 0) {
            const float ms = meanSquares[c];
            // +3 dB: a full-scale sine (mean square 0.5) reads about 0 dB.
            rmsIn_[c] = ms > 0 ? 10 * std::log10(double(ms)) + 3 : -120;
        }
        const double t = position(rmsIn_[c]);
        if (t > level_[c]) level_[c] += rise * (t - level_[c]);
        else level_[c] = std::max(level_[c] - fall, t);
        const double q = running && c < peaksDB.size() ? position(peaksDB[c]) : 0;
        if (q >= peak_[c]) {
            peak_[c] = q;
            hold_[c] = 1;
        } else {
            hold_[c] -= dt;
            // level_ already holds this frame's bar, so the marker stops on it.
            if (hold_[c] <= 0) peak_[c] = std::max({peak_[c] - peakFall, q, level_[c]});
        }
    }
    return {{level_[0], level_[1]}, {peak_[0], peak_[1]}};
}

}  // namespace quavel
