/*
 * Drives a debounced callback first with a hand-moved clock, where the moment it falls due can be
 * checked step by step, and then with the system clock and a running Qt event loop.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "Stores/Debounce.h"
#include "Platform/Clock.h"

namespace quavel {
namespace {

TEST(DebounceTest, RunsOnceAfterTheLastArmByTheInjectedClock) {
    ManualClock clock;
    int runs = 0;
    Debounce debounce(clock, 1.0, [&] { ++runs; });
    debounce.arm();
    clock.advance(0.9);
    // Arming again restarts the delay: 1.8 s have passed since the first arm at the next check,
    // but only 0.9 s since this one, so nothing is due yet.
    debounce.arm();
    clock.advance(0.9);
    EXPECT_FALSE(debounce.fireIfDue());
    clock.advance(0.1);
    EXPECT_TRUE(debounce.fireIfDue());
    EXPECT_FALSE(debounce.fireIfDue());
    EXPECT_FALSE(debounce.pending());
    EXPECT_EQ(runs, 1);
}

TEST(DebounceTest, CancelAndFireNow) {
    ManualClock clock;
    int runs = 0;
    Debounce debounce(clock, 1.0, [&] { ++runs; });
    EXPECT_FALSE(debounce.fireNow());
    debounce.arm();
    debounce.cancel();
    clock.advance(5);
    EXPECT_FALSE(debounce.fireIfDue());
    debounce.arm();
    // The clock has not moved since arm(): fireNow() needs a pending call, not a due one.
    EXPECT_TRUE(debounce.fireNow());
    EXPECT_EQ(runs, 1);
}

TEST(DebounceTest, ItsTimerFiresOnTheMainLoopWithTheSystemClock) {
    int runs = 0;
    Debounce debounce(Clock::system(), 0.01, [&] { ++runs; });
    debounce.arm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    EXPECT_FALSE(debounce.pending());
}

}  // namespace
}  // namespace quavel
