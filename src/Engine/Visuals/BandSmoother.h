#pragma once
// Smooths the spectrum's band values for display: separate attack (25 ms) and
// release (300 ms) time constants, and a peak that holds 1.2 s and then falls
// 0.22 per second until it meets the level. The 31 third-octave centres of
// the analyser live here too. Pure: the caller brings targets and time step.

#include <cstddef>
#include <vector>

namespace quavel {

class BandSmoother {
public:
    static constexpr size_t kBands = 31;
    // The ISO third-octave nominal centres, 20 Hz … 20 kHz, in Hz.
    static const std::vector<double>& centers();

    // One frame of dt seconds towards `targets` (kBands values; missing ones
    // count as 0). Does nothing when dt ≤ 0.
    void step(double dt, const std::vector<double>& targets);

    const std::vector<double>& levels() const { return levels_; }
    const std::vector<double>& peaks() const { return peaks_; }
    // Every level and peak below `floor`: with no input no later step raises them.
    bool below(double floor) const;

private:
    std::vector<double> levels_ = std::vector<double>(kBands, 0.0);
    std::vector<double> peaks_ = std::vector<double>(kBands, 0.0);
    std::vector<double> hold_ = std::vector<double>(kBands, 0.0);
};

}  // namespace quavel
