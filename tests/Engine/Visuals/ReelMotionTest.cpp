// The cassette's tape on a fake frame time: reel geometry at the ends of a
// track, spin-up and coast-down, following the player and jumping when off.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Engine/Visuals/ReelMotion.h"

namespace quavel {
namespace {

constexpr double kFrame = 1.0 / 60;

TEST(ReelMotionTest, GeometryAtTheEndsOfATrack) {
    struct Case {
        double position, duration;
        double leftFraction, leftDegrees, rightDegrees;
    };
    const double deg = 180 / std::numbers::pi;
    const double fullTurns = 2 / (5.04 / (4.76 * 3600)) * 1.4;  // 9520 rad
    const Case cases[] = {
        {0, 3600, 1, 0, 0},
        {3600, 3600, 0, -fullTurns * deg, -fullTurns * deg},
        {5000, 3600, 0, -fullTurns * deg, -fullTurns * deg},  // held to the track
        {0.5, 0, 0.5, NAN, NAN},                              // no duration: one second of tape
    };
    for (const Case& c : cases) {
        const auto f = ReelMotion::geometry(c.position, c.duration);
        EXPECT_NEAR(f.leftFraction, c.leftFraction, 1e-12) << c.position;
        if (std::isnan(c.leftDegrees)) continue;
        EXPECT_NEAR(f.leftAngle, c.leftDegrees, 1e-6);
        EXPECT_NEAR(f.rightAngle, c.rightDegrees, 1e-6);
    }
    EXPECT_NEAR(fullTurns, 9520, 1);
    // The full reel turns slower than the empty one.
    const auto early = ReelMotion::geometry(10, 3600);
    EXPECT_GT(-early.rightAngle, -early.leftAngle);
}

TEST(ReelMotionTest, SpinsUpInAThirdOfASecondAndCoastsDown) {
    ReelMotion reel;
    double t = 100;
    reel.frame(t, 0, 300, true, 7);
    EXPECT_EQ(reel.speed(), 0.0);  // first frame: no time step
    for (int i = 0; i < 21; ++i) reel.frame(t += kFrame, 0, 300, true, 7);
    EXPECT_NEAR(reel.speed(), 1.0, 1e-9);  // 0.35 s
    const double running = reel.virtualPosition();
    EXPECT_GT(running, 0.1);
    for (int i = 0; i < 18; ++i) reel.frame(t += kFrame, 1, 300, false, 7);
    EXPECT_NEAR(reel.speed(), 0.5, 1e-9);  // halfway through the 0.6 s
    for (int i = 0; i < 30; ++i) reel.frame(t += kFrame, 1, 300, false, 7);
    EXPECT_EQ(reel.speed(), 0.0);
    const double stopped = reel.virtualPosition();
    reel.frame(t += kFrame, 1, 300, false, 7);
    EXPECT_EQ(reel.virtualPosition(), stopped);
}

TEST(ReelMotionTest, FollowsThePlayerAndJumpsWhenFarOff) {
    ReelMotion reel;
    double t = 0;
    double position = 30;
    reel.frame(t, position, 300, true, 1);
    EXPECT_EQ(reel.virtualPosition(), 30);  // a new track is adopted at once
    double worst = 0;
    for (int i = 0; i < 600; ++i) {
        t += kFrame;
        if (i % 12 == 0) position = 30 + (i + 1) * kFrame;  // the player reports at 5 Hz
        reel.frame(t, position, 300, true, 1);
        if (i > 120) worst = std::max(worst, std::abs(reel.virtualPosition() - (30 + (i + 1) * kFrame)));
    }
    EXPECT_LT(worst, 0.3);
    // A seek far away while playing: the tape jumps there.
    reel.frame(t += kFrame, 200, 300, true, 1);
    EXPECT_EQ(reel.virtualPosition(), 200);
    // A seek while stopped, and a new track, jump too.
    for (int i = 0; i < 60; ++i) reel.frame(t += kFrame, 200, 300, false, 1);
    reel.frame(t += kFrame, 50, 300, false, 1);
    EXPECT_EQ(reel.virtualPosition(), 50);
    reel.frame(t += kFrame, 1.5, 300, false, 2);
    EXPECT_EQ(reel.virtualPosition(), 1.5);
    // Time running backwards moves nothing.
    reel.frame(t - 5, 1.5, 300, false, 2);
    EXPECT_EQ(reel.virtualPosition(), 1.5);
}

}  // namespace
}  // namespace quavel
