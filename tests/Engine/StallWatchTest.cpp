#include <gtest/gtest.h>

#include "Engine/StallWatch.h"

using namespace quavel;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A watch over a device of 1000 frames a second with a 0.3 s buffer and a
// 5 s stall, looked at every `step` as the output thread does while it waits.
struct Watch {
    StallWatch watch;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    Watch() {
        watch.configure(5.0, 0.3, 1000);
        watch.start(now);
    }
    // Looks every `step` for `span`, the device taking `perLook` frames
    // before each look; the last verdict, or the first that stalled.
    StallWatch::Verdict run(milliseconds span, uint64_t perLook = 0, bool paused = false,
                            milliseconds step = milliseconds(100)) {
        StallWatch::Verdict last;
        for (auto t = milliseconds(0); t < span; t += step) {
            now += step;
            if (perLook > 0) watch.taken(perLook, now);
            last = watch.look(paused, now);
            if (last.stalled) return last;
        }
        return last;
    }
};

}  // namespace

TEST(StallWatch, ADeviceThatTakesNothingIsSilentAfterItsBufferAndStalledAfterTheStall) {
    Watch w;
    EXPECT_FALSE(w.run(milliseconds(300)).silent);
    const auto silent = w.run(milliseconds(200));
    EXPECT_TRUE(silent.silent);
    EXPECT_FALSE(silent.stalled);
    EXPECT_FALSE(w.run(milliseconds(4400)).stalled);
    EXPECT_TRUE(w.run(milliseconds(200)).stalled);
}

TEST(StallWatch, WhatItTakesAndWhereItStandsDecide) {
    struct Case {
        const char* what;
        uint64_t perLook;  // frames taken every 0.1 s (the device plays 100)
        bool paused;
        bool stalled;
    };
    const Case cases[] = {
        {"plays at its rate", 100, false, false},
        {"takes a third of its rate", 34, false, false},
        {"takes a fifth of its rate now and then", 20, false, true},
        {"takes nothing while paused", 0, true, false},
    };
    for (const Case& c : cases) {
        Watch w;
        EXPECT_EQ(w.run(milliseconds(12000), c.perLook, c.paused).stalled, c.stalled) << c.what;
    }
}

TEST(StallWatch, ADeviceThatStandsStillMostOfTheTimeIsStalledHoweverMuchItTakesWhenItRuns) {
    struct Case {
        const char* what;
        int every;         // it takes once every `every` looks of 0.1 s
        uint64_t perTake;  // frames (the device plays 100 a look)
        int stillFrom, stillTo;  // and takes nothing between these looks
        bool stalled;
    };
    const Case cases[] = {
        // A sound server stopped but for a moment a second, whose sink then
        // catches up on the time it stood: half its rate, in bursts.
        {"takes twice its buffer in a moment once a second", 12, 600, 0, 0, true},
        {"takes its rate in a moment every quarter second", 2, 200, 0, 0, false},
        {"stops for 3 s once and goes on", 1, 100, 10, 40, false},
    };
    for (const Case& c : cases) {
        Watch w;
        bool stalled = false;
        for (int look = 1; look <= 120 && !stalled; ++look) {
            w.now += milliseconds(100);
            if (look % c.every == 0 && (look < c.stillFrom || look >= c.stillTo)) w.watch.taken(c.perTake, w.now);
            stalled = w.watch.look(false, w.now).stalled;
        }
        EXPECT_EQ(stalled, c.stalled) << c.what;
    }
}

TEST(StallWatch, TimeTheProcessDidNotRunCountsForLittle) {
    // A frozen process looks again 30 s later: half a second of it counts.
    Watch w;
    const auto verdict = w.run(milliseconds(30000), 0, false, milliseconds(30000));
    EXPECT_TRUE(verdict.silent);
    EXPECT_FALSE(verdict.stalled);
}

TEST(StallWatch, AStreamThatWentOnIsJustResumedForAStallsSpan) {
    Watch w;
    EXPECT_FALSE(w.watch.justResumed(w.now));
    w.now += milliseconds(60000);  // held: the time counts for nothing
    w.watch.resumed(w.now);
    EXPECT_FALSE(w.watch.look(false, w.now).silent);
    w.run(milliseconds(4900), 100);
    EXPECT_TRUE(w.watch.justResumed(w.now));
    w.run(milliseconds(200), 100);
    EXPECT_FALSE(w.watch.justResumed(w.now));
}

TEST(StallWatch, AStalledDeviceIsWaitedForOnceAndPlaysAgainOnceItTakesSteadilyForItsBuffersTime) {
    Watch w;
    ASSERT_TRUE(w.run(milliseconds(5200)).stalled);
    EXPECT_TRUE(w.watch.waitFor());
    EXPECT_FALSE(w.watch.waitFor());  // said once
    // A server let run a moment takes its room and more at once, and stands
    // again: not playing.
    EXPECT_FALSE(w.watch.taken(500, w.now));
    w.now += milliseconds(1200);
    EXPECT_FALSE(w.watch.taken(500, w.now));
    w.now += milliseconds(1200);
    // Taking steadily at its rate for its buffer's time (0.3 s): it plays.
    bool plays = false;
    for (int i = 0; i < 3 && !plays; ++i) {
        w.now += milliseconds(100);
        plays = w.watch.taken(100, w.now);
    }
    EXPECT_FALSE(plays);
    w.now += milliseconds(100);
    EXPECT_TRUE(w.watch.taken(100, w.now));
    // It plays at its rate: no stall, and a stall later is waited for anew.
    EXPECT_FALSE(w.run(milliseconds(6000), 100).stalled);
    EXPECT_TRUE(w.run(milliseconds(5200)).stalled);
    EXPECT_TRUE(w.watch.waitFor());
}

// A pause ends the wait (the player clears what it said): a device still
// stalled after the resume is waited for, and said to be, anew. Before, the
// wait ran on through the pause and the device was never said to stall again.
TEST(StallWatch, APauseEndsTheWaitAndAStallAfterTheResumeIsWaitedForAnew) {
    Watch w;
    ASSERT_TRUE(w.run(milliseconds(5200)).stalled);
    ASSERT_TRUE(w.watch.waitFor());
    EXPECT_FALSE(w.run(milliseconds(1000), 0, true).stalled);
    EXPECT_TRUE(w.run(milliseconds(5200)).stalled);
    EXPECT_TRUE(w.watch.waitFor());
}

// A sound server's sink that rendered silence far ahead while idle plays it
// out before it takes from a stream that joined it: told so, the watch waits
// that long before it counts the device as standing still, however short its
// stall span. A device that tells the same lead again and again (a server
// that stopped answering) is stalled as ever once the first told ran out.
// Before, a fresh start on such a sink was said to take no audio.
TEST(StallWatch, ADeviceThatToldItPlaysAWhileFirstIsNoStallForThatWhile) {
    Watch w;  // a 5 s stall, a 0.3 s buffer
    w.watch.taken(300, w.now);  // the stream's first fill
    w.watch.playsFirst(4.5, w.now);
    StallWatch::Verdict verdict;
    for (int look = 0; look < 47; ++look) {
        w.now += milliseconds(100);
        w.watch.playsFirst(4.5, w.now);  // told again, for no longer
        verdict = w.watch.look(false, w.now);
        ASSERT_FALSE(verdict.stalled) << "at " << look;
    }
    EXPECT_FALSE(verdict.silent);
    // It takes at its rate after that: no stall over the stretches that follow.
    EXPECT_FALSE(w.run(milliseconds(12000), 100).stalled);
    // Then nothing at all while it tells the same lead: stalled after the span.
    for (int look = 0; look < 52; ++look) {
        w.now += milliseconds(100);
        w.watch.playsFirst(4.5, w.now);
        verdict = w.watch.look(false, w.now);
        if (verdict.stalled) break;
    }
    EXPECT_TRUE(verdict.stalled);
}
