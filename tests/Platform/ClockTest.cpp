/*
 * Checks that a hand-driven clock moves its two readings together on advance but apart on set, and
 * that the system clock counts in seconds.
 */
#include <gtest/gtest.h>

#include "Platform/Clock.h"

using namespace quavel;

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock clock(1000.0, 50.0);
    EXPECT_EQ(clock.now(), 1000.0);
    clock.advance(2.5);
    EXPECT_EQ(clock.now(), 1002.5);
    // Both readings took the 2.5 s step: 50 + 2.5.
    EXPECT_EQ(clock.monotonic(), 52.5);
    clock.set(10.0);  // a wall-clock jump leaves the monotonic clock alone
    EXPECT_EQ(clock.now(), 10.0);
    EXPECT_EQ(clock.monotonic(), 52.5);
}

TEST(Clock, SystemClockIsWallTimeAndMonotonicNeverGoesBack) {
    Clock& clock = Clock::system();
    EXPECT_GT(clock.now(), 1.6e9);  // after 2020: seconds since 1970, not milliseconds
    EXPECT_LT(clock.now(), 1.0e10);
    const double a = clock.monotonic();
    const double b = clock.monotonic();
    EXPECT_LE(a, b);
}
