/*
 * Drives a debounced callback mostly through a manual clock, polling for the due moment so that no
 * test time is spent waiting. The last test uses the system clock and the Qt event loop, where the
 * timer has to fire unaided.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "Platform/Debounce.h"
#include "Platform/Clock.h"

namespace quavel {
namespace {

TEST(DebounceTest, RunsOnceAfterTheLastArmByTheInjectedClock) {
    ManualClock clock;
    int runs = 0;
    Debounce debounce(clock, 1.0, [&] { ++runs; });
    debounce.arm();
    clock.advance(0.9);
    debounce.arm();
    clock.advance(0.9);
    // The second arm, at 0.9 s, moved the due time to 1.9 s; it is now 1.8 s.
    EXPECT_FALSE(debounce.fireIfDue());
    clock.advance(0.1);
    EXPECT_TRUE(debounce.fireIfDue());
    EXPECT_FALSE(debounce.fireIfDue());
    EXPECT_FALSE(debounce.pending());
    EXPECT_EQ(runs, 1);
}

TEST(DebounceTest, AMaximumWaitBoundsABurstOfArms) {
    struct Case {
        double maxWait;
        std::vector<double> firedAt;  // seconds, for an arm every 0.5 s from 0 to 8 s
    };
    // With a bound of 2, the arm at 2 s falls into the run at 2 s. The next arm, at 2.5 s, starts
    // a bound ending at 4.5 s, and the one at 5 s gives 7 s. The last arm, at 8 s, is due at 9 s,
    // before the bound of 9.5 s.
    const Case cases[] = {
        {0, {9}},             // no bound: only 1 s after the last arm
        {5, {5, 9}},          // at 5 s, then the rest of the burst
        {2, {2, 4.5, 7, 9}},  // each save starts a new bound
    };
    for (const auto& c : cases) {
        ManualClock clock;
        const double start = clock.monotonic();
        std::vector<double> fired;
        Debounce debounce(clock, 1.0, [&] { fired.push_back(clock.monotonic() - start); });
        debounce.setMaxWait(c.maxWait);
        for (int quarter = 0; quarter <= 48; ++quarter, clock.advance(0.25)) {
            if (quarter <= 32 && quarter % 2 == 0) debounce.arm();
            debounce.fireIfDue();
        }
        EXPECT_EQ(fired, c.firedAt) << c.maxWait;
    }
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
