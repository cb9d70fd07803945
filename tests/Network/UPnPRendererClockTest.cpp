// The position a UPnP renderer shows, on a made clock: a device that reports
// whole seconds, polled as the renderer polls while it looks for a turn of
// its second.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Network/UPnPRendererClock.h"
#include "Platform/Clock.h"

namespace quavel {
namespace {

constexpr double kPoll = UPnPRendererClock::kTurnPoll;

// A device playing from the top: its sound begins `late` after it took the
// Play, and its clock lags its sound by `lag`. Polled every kTurnPoll, each
// answered as it is asked.
struct Device {
    double playAt, late, lag;
    double sound(double t) const { return std::max(0.0, t - playAt - late); }
    double clock(double t) const { return std::floor(std::max(0.0, sound(t) - lag)); }
};

// One poll of the device, as the renderer reads it: the position taken, then
// its clock watched for a turn, then the report kept.
void poll(UPnPRendererClock& c, double seconds, double now, const UPnPRendererClock::View& view) {
    c.take(seconds, true, true, view);
    c.watch(seconds, true, true, false, now, now, view);
    c.reported(seconds);
}

// A start from the top, from stopped (cold) or while the device played
// another track (the Play trusted): before the device's sound begins the
// position shown never runs ahead of it; once a turn of its clock is seen it
// is within what the most a clock lags leaves unknown.
TEST(UPnPRendererClockTest, AStartIsNeverShownAheadOfItsSoundAndATurnTimesIt) {
    struct Case {
        const char* name;
        bool cold;
        double late, lag, within;
    };
    for (const Case k : {Case{"from stopped, sounding at its Play", true, 0, 0.45, 0.25},
                         Case{"from stopped, sounding at its Play, its clock hardly behind", true, 0, 0.05, 0.05},
                         Case{"from stopped, sounding 0.35 s late", true, 0.35, 0.05, 0.25},
                         Case{"from stopped, sounding 1.05 s late", true, 1.05, 0.3, 0.25},
                         Case{"while it played, sounding at its Play", false, 0, 0.45, 0.05}}) {
        SCOPED_TRACE(k.name);
        ManualClock clock;
        UPnPRendererClock c(clock);
        c.begin(0);
        c.timed = false;
        c.cold = k.cold;
        c.tookPlay = clock.monotonic();
        c.soundAtPlay = !k.cold;
        const Device device{clock.monotonic(), k.late, k.lag};
        const UPnPRendererClock::View playing{std::nullopt, false, true};
        double ahead = 0, worst = 0;
        for (int step = 0; step < 120; ++step) {
            const double t = clock.monotonic();
            poll(c, device.clock(t), t, playing);
            const double heard = device.sound(t);
            if (heard == 0) ahead = std::max(ahead, c.at(true));
            if (c.timed) worst = std::max(worst, std::abs(c.at(true) - heard));
            clock.advance(kPoll);
        }
        EXPECT_TRUE(c.timed) << "no turn timed it";
        if (k.cold) {
            EXPECT_EQ(ahead, 0) << "shown ahead of its sound before it began";
        }
        EXPECT_LE(worst, k.within + 1e-9);
    }
}

// Between turns, a playing device's report in whole seconds agrees with any
// position shown within that second, or up to a second past it once its
// clock was started as the device sounded: the position shown runs on, never
// back. One further behind holds the position shown until the device catches
// up; one far behind, or ahead, is followed.
TEST(UPnPRendererClockTest, AReportLeavesTheRunningPositionOrHoldsItOrMovesIt) {
    struct Case {
        double shown;
        double report;
        double after;  // the position shown just after the report
        bool held;
    };
    for (const Case k : {Case{10.4, 10, 10.4, false}, Case{11.2, 10, 11.2, false}, Case{12.5, 10, 12.5, true},
                         Case{16, 10, 10, false}, Case{10.4, 12, 12, false}}) {
        SCOPED_TRACE(::testing::Message() << "shown " << k.shown << ", reported " << k.report);
        ManualClock clock;
        UPnPRendererClock c(clock);
        c.begin(k.shown);
        c.clockKnown = true;
        c.anchored = true;
        c.timed = true;
        const UPnPRendererClock::View playing{std::nullopt, false, true};
        c.take(k.report, true, true, playing);
        EXPECT_NEAR(c.at(true), k.after, 1e-9);
        EXPECT_EQ(c.held, k.held);
        clock.advance(0.5);
        EXPECT_NEAR(c.at(true), k.held ? k.after : k.after + 0.5, 1e-9);
    }
}

// Once a turn is seen, the clock wants the next poll a little before the
// next turn is due, every turn at first and each fifth second later; a turn
// that does not come when due is looked for again at once.
TEST(UPnPRendererClockTest, AfterATurnTheNextPollComesJustBeforeTheNextIsDue) {
    ManualClock clock;
    UPnPRendererClock c(clock);
    c.begin(0);
    c.timed = false;
    c.tookPlay = clock.monotonic();
    c.soundAtPlay = true;
    const Device device{clock.monotonic(), 0, 0.2};
    const UPnPRendererClock::View playing{std::nullopt, false, true};
    std::optional<double> wanted;
    for (int step = 0; step < 30 && !c.lastTurn; ++step) {
        clock.advance(kPoll);
        const double t = clock.monotonic();
        wanted = c.watch(device.clock(t), true, true, false, t, t, playing);
    }
    ASSERT_TRUE(c.lastTurn);
    ASSERT_TRUE(wanted);
    // Turned to 1 at 1.2 s: the next turn is due at 2.2 s.
    const double due = device.playAt + 2.2;
    EXPECT_NEAR(clock.monotonic() + *wanted, due - 0.12, kPoll + 1e-9);
    // Far into the track, each fifth second.
    clock.advance(12);
    double t = clock.monotonic();
    c.lastTurn = {device.playAt + device.clock(t) + 0.2, device.clock(t)};  // its last turn, seen
    wanted = c.watch(device.clock(t), true, true, false, t, t, playing);
    ASSERT_TRUE(wanted);
    const double next = std::ceil((device.clock(t) + 1) / 5) * 5;
    EXPECT_NEAR(clock.monotonic() + *wanted, device.playAt + next + 0.2 - 0.12, kPoll + 1e-9);
    // Its clock stood still past the turn due: looked for closely again.
    clock.advance(*wanted + 1);
    t = clock.monotonic();
    wanted = c.watch(device.clock(t - 1.5), true, true, false, t, t, playing);
    ASSERT_TRUE(wanted);
    EXPECT_DOUBLE_EQ(*wanted, kPoll);
    EXPECT_FALSE(c.lastTurn);
}

}  // namespace
}  // namespace quavel
