// The cassette's LED bars: the dB table, rise and fall, the peak marker's
// hold and fall, on a fake frame time.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Engine/Visuals/LEDMeterModel.h"

namespace quavel {
namespace {

TEST(LEDMeterModelTest, PositionTable) {
    struct Case {
        double dB, position;
    };
    const Case cases[] = {{-50, 0},    {-40, 0},    {-35, 0.1},   {-15, 0.53}, {-4.5, 0.815},
                          {-3, 0.87},  {0, 1},      {2, 1},       {-120, 0},   {-30, 0.2}};
    for (const Case& c : cases) EXPECT_NEAR(LEDMeterModel::position(c.dB), c.position, 1e-9) << c.dB;
    EXPECT_NEAR(LEDMeterModel::position(10 * std::log10(0.5) + 3), 0.9996, 1e-4);  // full-scale sine
}

TEST(LEDMeterModelTest, BarsRiseFastAndFallSlowlyMarkersHoldASecond) {
    LEDMeterModel m;
    const std::vector<float> sine{0.5f, 0.5f}, silence{0, 0}, none{-1, -1};
    const std::vector<float> loud{-0.1f, -0.1f}, quiet{-40, -40};
    double t = 10;
    auto bars = m.step(t, sine, loud, true);  // first step: no time
    EXPECT_EQ(bars.levels[0], 0.0);
    EXPECT_NEAR(bars.peaks[0], LEDMeterModel::position(-0.1), 1e-9);  // a higher target still sets the marker
    bars = m.step(t += 1.0 / 60, sine, loud, true);
    EXPECT_NEAR(bars.levels[0], 0.9996, 1e-4);  // one frame at 60 Hz is enough to rise
    bars = m.step(t += 0.0625, none, quiet, true);  // no new frames: the level holds
    EXPECT_NEAR(bars.levels[1], 0.9996, 1e-4);
    bars = m.step(t += 0.0625, silence, quiet, true);
    EXPECT_NEAR(bars.levels[0], 0.9996 - 0.03125, 1e-4);  // 0.5 per second
    const double marker = bars.peaks[0];
    for (int i = 0; i < 13; ++i) bars = m.step(t += 0.0625, silence, quiet, true);
    EXPECT_EQ(bars.peaks[0], marker);  // 0.9375 s into the 1 s hold
    bars = m.step(t += 0.0625, silence, quiet, true);
    EXPECT_NEAR(bars.peaks[0], marker - 0.35 * 0.0625, 1e-9);
    EXPECT_GE(bars.peaks[0], bars.levels[0]);
    // Stopped: everything drains to 0.
    for (int i = 0; i < 60; ++i) bars = m.step(t += 0.1, sine, loud, false);
    EXPECT_EQ(bars.levels, (std::vector<double>{0, 0}));
    EXPECT_EQ(bars.peaks, (std::vector<double>{0, 0}));
}

}  // namespace
}  // namespace quavel
