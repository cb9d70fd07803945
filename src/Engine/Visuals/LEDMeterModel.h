#pragma once
// Two 30-segment LED bars with peak markers from the engine's mean squares
// and the player's peak levels: bars rise within 15 ms and fall 0.5 per
// second; markers hold 1 s and fall 0.35 per second, never below the bar.
// Pure, one step per frame on the frame time.

#include <array>
#include <vector>

namespace quavel {

class LEDMeterModel {
public:
    struct Bars {
        std::vector<double> levels;  // two entries, 0 … 1
        std::vector<double> peaks;   // two entries, 0 … 1
    };

    // dB → bar position through the table (−40, 0) … (0, 1); 0 at or below
    // −40 dB, 1 above 0 dB.
    static double position(double dB);

    // `time`: frame time in seconds; `meanSquares`: per channel since the
    // previous read, negative for no new frames; `peaksDB`: the player's.
    Bars step(double time, const std::vector<float>& meanSquares, const std::vector<float>& peaksDB, bool running);

private:
    double last_ = 0;
    std::array<double, 2> level_{0, 0};
    std::array<double, 2> peak_{0, 0};
    std::array<double, 2> hold_{0, 0};
    std::array<double, 2> rmsIn_{-120, -120};
};

}  // namespace quavel
