// The VU needles on a step input at 60 frames per second, their end stops,
// the lamps' 0.6 s, what a channel without new frames does, and the 0 VU
// reference.

#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Visuals/VUBallistics.h"

namespace quavel {
namespace {

constexpr double kFrame = 1.0 / 60;

// The mean square of a sine whose peak is at `dBFS`.
float sineMeanSquare(double dBFS) {
    const double a = std::pow(10.0, dBFS / 20);
    return float(a * a / 2);
}

VUBallistics::Inputs playing(float ms, float peakDB = -20, double ref = -9) {
    return {{ms, ms}, {peakDB, peakDB}, false, ref};
}

TEST(VUBallisticsTest, StepFromRestReachesZeroVUInTheNineteenthFrameWithASmallOvershoot) {
    VUBallistics vu;
    int reached = 0;
    double top = 0;
    for (int frame = 1; frame <= 120; ++frame) {
        vu.step(kFrame, playing(sineMeanSquare(-9)));
        if (!reached && vu.deflection()[0] >= 0.99) reached = frame;
        top = std::max(top, vu.deflection()[0]);
    }
    EXPECT_EQ(reached, 19);
    EXPECT_NEAR(top, 1.012, 0.002);
    EXPECT_NEAR(vu.deflection()[0], 1.0, 1e-3);
    EXPECT_EQ(vu.deflection()[0], vu.deflection()[1]);

    // Silence while playing: input 0, the needle falls back with a slight undershoot.
    double low = 1;
    for (int frame = 0; frame < 120; ++frame) {
        vu.step(kFrame, playing(0));
        low = std::min(low, vu.deflection()[0]);
    }
    EXPECT_NEAR(low, -0.012, 0.002);
    EXPECT_GT(low, VUBallistics::kLowerStop);
}

TEST(VUBallisticsTest, NothingMovesWithoutTime) {
    for (double dt : {0.0, -0.01}) {
        VUBallistics vu;
        EXPECT_FALSE(vu.step(dt, playing(0.5f, 0)));
        EXPECT_EQ(vu.deflection()[0], 0.0);
        EXPECT_FALSE(vu.peakLit()[0]);
    }
}

TEST(VUBallisticsTest, ALoudInputStopsAtTheUpperEndAndBouncesBack) {
    VUBallistics vu;
    bool bounced = false;
    for (int frame = 0; frame < 400 && !bounced; ++frame) {
        vu.step(0.001, playing(float(std::pow(3.0 * std::pow(10.0, -9 / 20.0) / std::sqrt(2.0), 2))));
        ASSERT_LE(vu.deflection()[0], VUBallistics::kUpperStop);
        if (vu.deflection()[0] == VUBallistics::kUpperStop) {
            EXPECT_LT(vu.velocity()[0], 0);  // reflected at 22 %
            bounced = true;
        }
    }
    EXPECT_TRUE(bounced);
}

TEST(VUBallisticsTest, ChannelWithoutNewFramesKeepsItsLevelWhilePlayingAndFallsWhenIdle) {
    struct Case {
        const char* name;
        bool idle;
        std::vector<float> later;  // mean squares after the needles settled at 1.0
        double right;              // where the right needle ends
    };
    const Case cases[] = {
        {"no new frames while playing", false, {-1, -1}, 1.0},
        {"short array while playing", false, {sineMeanSquare(-9)}, 1.0},
        {"no new frames while idle", true, {-1, -1}, 0.0},
        {"short array while idle", true, {sineMeanSquare(-9)}, 0.0},
    };
    for (const Case& c : cases) {
        VUBallistics vu;
        for (int i = 0; i < 120; ++i) vu.step(kFrame, playing(sineMeanSquare(-9)));
        for (int i = 0; i < 120; ++i) vu.step(kFrame, {c.later, {}, c.idle, -9});
        EXPECT_NEAR(vu.deflection()[1], c.right, 2e-3) << c.name;
    }
}

TEST(VUBallisticsTest, LampLightsAtMinusOneDBAndHoldsSixTenthsOfASecond) {
    struct Case {
        float peakDB;
        bool lit;
    };
    for (const Case& c : {Case{-1.0f, true}, Case{-1.01f, false}, Case{0.0f, true}, Case{-60, false}}) {
        VUBallistics vu;
        vu.step(0.1, playing(0, c.peakDB));
        EXPECT_EQ(vu.peakLit()[0], c.lit) << c.peakDB;
    }
    // Armed in a 0.1 s frame, it has 0.5 s left: out after five more frames of 0.1 s.
    VUBallistics vu;
    vu.step(0.1, playing(0, 0));
    for (int i = 0; i < 4; ++i) {
        vu.step(0.1, playing(0, -30));
        EXPECT_TRUE(vu.peakLit()[0]) << i;
    }
    vu.step(0.1001, playing(0, -30));
    EXPECT_FALSE(vu.peakLit()[0]);
}

TEST(VUBallisticsTest, ReferenceSetsWhichSineReadsZeroVU) {
    for (double ref : {-20.0, -9.0, -6.0}) {
        VUBallistics vu;
        for (int i = 0; i < 240; ++i) vu.step(kFrame, playing(sineMeanSquare(ref), -30, ref));
        EXPECT_NEAR(vu.deflection()[0], 1.0, 1e-3) << ref;
    }
}

}  // namespace
}  // namespace quavel
