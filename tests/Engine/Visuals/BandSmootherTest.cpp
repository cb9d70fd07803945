// The spectrum's smoothing: attack and release time constants, and the peak
// that holds 1.2 s then falls 0.22 per second without going under the level.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Visuals/BandSmoother.h"

namespace quavel {
namespace {

std::vector<double> all(double v) { return std::vector<double>(BandSmoother::kBands, v); }

TEST(BandSmootherTest, AttackAndReleaseTimeConstants) {
    BandSmoother bands;
    for (int i = 0; i < 25; ++i) bands.step(0.001, all(1));
    EXPECT_NEAR(bands.levels()[0], 1 - std::exp(-1.0), 1e-9);  // 63 % after 25 ms
    for (int i = 0; i < 500; ++i) bands.step(0.001, all(1));
    for (int i = 0; i < 300; ++i) bands.step(0.001, all(0));
    EXPECT_NEAR(bands.levels()[30], std::exp(-1.0), 1e-3);  // 37 % after 300 ms
    bands.step(0, all(1));  // no time, no motion
    EXPECT_NEAR(bands.levels()[30], std::exp(-1.0), 1e-3);
}

TEST(BandSmootherTest, PeakHoldsThenFallsToTheLevel) {
    BandSmoother bands;
    std::vector<double> t = all(0);
    t[3] = 0.8;
    for (int i = 0; i < 100; ++i) bands.step(0.01, t);  // settles near 0.8
    const double top = bands.peaks()[3];
    t[3] = 0.2;
    struct Step {
        int frames;       // of 10 ms
        double expected;  // peak afterwards; < 0: the level
    };
    // 1.2 s of hold, then 0.22 per second.
    const Step steps[] = {{119, top}, {1, top}, {100, top - 0.22}, {400, -1}};
    for (const Step& s : steps) {
        for (int i = 0; i < s.frames; ++i) bands.step(0.01, t);
        EXPECT_NEAR(bands.peaks()[3], s.expected < 0 ? bands.levels()[3] : s.expected, 0.0025) << s.frames;
        EXPECT_GE(bands.peaks()[3], bands.levels()[3]);
    }
    // A level rising to the peak carries it up and restarts the hold.
    t[3] = 1;
    for (int i = 0; i < 50; ++i) bands.step(0.01, t);
    EXPECT_EQ(bands.peaks()[3], bands.levels()[3]);
}

}  // namespace
}  // namespace quavel
