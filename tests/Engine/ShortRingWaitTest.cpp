/*
 * Checks when a wait on a short ring lets the render go on and when it calls the device still,
 * feeding it queued counts at made-up times, with no sleeping; steps add up within one Wait, so
 * the order of looks matters.
 */
#include <gtest/gtest.h>

#include "Engine/ServerDepth.h"
#include "Engine/ShortRingWait.h"

using namespace quavel;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Periods of 400 frames that play for 40 ms; the last rewrite at `tookBack`
// after the start.
struct Wait {
    // Declared before `wait`, whose initializer reads it.
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    ShortRingWait wait;
    // By default the rewrite lies a second back, far beyond the 40 ms period, so the queued count
    // alone decides.
    explicit Wait(milliseconds tookBack = milliseconds(-1000)) : wait(400, milliseconds(40), now + tookBack) {}
    ShortRingWait::Step after(milliseconds step, long queued) {
        now += step;
        return wait.look(queued, now);
    }
};

}  // namespace

TEST(ShortRingWait, TheRenderGoesOnOnceTheDeviceHoldsHalfAPeriodOrCannotTell) {
    struct Case {
        long queued;
        bool render;
    };
    // Half of 400 is 200, and that bound is included: 201 still waits. -1 is the device that
    // cannot tell.
    for (const Case c : {Case{800, false}, Case{201, false}, Case{200, true}, Case{0, true}, Case{-1, true}}) {
        Wait w;
        EXPECT_EQ(w.after(milliseconds(0), c.queued).render, c.render) << "queued " << c.queued;
    }
}

TEST(ShortRingWait, APeriodAfterARewriteTheChangeIsWaitedForWhateverTheDeviceHolds) {
    Wait w(milliseconds(0));
    EXPECT_FALSE(w.after(milliseconds(10), 0).render);
    // 10 + 29 = 39 ms since the rewrite, one short of the period; the next look falls on 40.
    EXPECT_FALSE(w.after(milliseconds(29), 0).render);
    EXPECT_TRUE(w.after(milliseconds(1), 0).render);
}

TEST(ShortRingWait, ADeviceThatStandsStillWithWhatItHoldsIsSaidStill) {
    Wait w;
    EXPECT_FALSE(w.after(milliseconds(0), 800).still);
    // Exactly kStill is not yet still; it takes a millisecond more.
    EXPECT_FALSE(w.after(ServerDepth::kStill, 800).still);
    EXPECT_TRUE(w.after(milliseconds(1), 800).still);
    // It plays again: still no more, until it stands again as long.
    EXPECT_FALSE(w.after(milliseconds(1), 700).still);
    // Counted from the look that first saw 700, not from the start.
    EXPECT_FALSE(w.after(ServerDepth::kStill, 700).still);
    EXPECT_TRUE(w.after(milliseconds(1), 700).still);
}
