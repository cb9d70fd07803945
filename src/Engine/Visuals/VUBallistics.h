#pragma once
// The motion of two VU needles and their peak lamps, one display frame at a
// time. Needle units are linear amplitude relative to 0 VU (1.0 is 0 VU, 0.1
// is −20 VU). The needle is a damped second-order system (ω = 13.43 rad/s,
// ζ = 0.81) integrated in 1 ms semi-implicit Euler substeps, with end stops
// it bounces off. Pure: the caller brings the levels and the time step.

#include <array>
#include <vector>

namespace quavel {

class VUBallistics {
public:
    static constexpr double kOmegaSquared = 180.3649;  // 13.43²
    static constexpr double kTwoZetaOmega = 21.7566;   // 2 · 0.81 · 13.43
    static constexpr double kLowerStop = -0.035;
    static constexpr double kUpperStop = 1.55;
    static constexpr double kLampSeconds = 0.6;
    static constexpr double kLampDB = -1.0;

    struct Inputs {
        // Mean square per channel since the previous read; negative: no new frames.
        std::vector<float> meanSquares;
        // Peak level per channel, dBFS.
        std::vector<float> peaksDB;
        // Not playing, or paused.
        bool idle = true;
        // Peak of the sine that reads 0 VU, dBFS.
        double referenceDBFS = -9;
    };

    // One frame of dt seconds. Returns false (and changes nothing) when dt ≤ 0.
    bool step(double dt, const Inputs& in);

    const std::array<double, 2>& deflection() const { return deflection_; }
    const std::array<bool, 2>& peakLit() const { return peakLit_; }
    const std::array<double, 2>& velocity() const { return velocity_; }
    // Both needles settled at zero with no input, and both lamps out: no
    // further step changes anything a meter shows.
    bool resting() const;

private:
    std::array<double, 2> deflection_{0, 0};
    std::array<bool, 2> peakLit_{false, false};
    std::array<double, 2> velocity_{0, 0};
    std::array<double, 2> input_{0, 0};
    std::array<double, 2> peakHold_{0, 0};
};

}  // namespace quavel
