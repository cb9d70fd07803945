#include <gtest/gtest.h>

#include "Engine/PlayOutWatch.h"
#include "Engine/ServerDepth.h"
#include "Platform/CallLimits.h"

using namespace quavel;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A stream's end played out on a device of 1000 frames a second with a
// 300-frame buffer (a span of 1.3 s), looked at as the output thread does.
struct PlayOut {
    PlayOutWatch watch;
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    explicit PlayOut(bool kept = false, long queued = 300) : watch(300, 1000, 0.04, kept) { watch.start(queued, now); }
    PlayOutWatch::Step after(milliseconds step, long left, long queued) {
        now += step;
        return watch.look(left, queued, now);
    }
};

constexpr auto kSpan = milliseconds(1300);

}  // namespace

TEST(PlayOutWatch, AStreamIsPlayedOutOnceTheDeviceHoldsNothingMore) {
    PlayOut p;
    const auto first = p.after(milliseconds(100), 200, 200);
    EXPECT_FALSE(first.drained);
    EXPECT_FALSE(first.givenUp);
    EXPECT_TRUE(p.after(milliseconds(200), 0, 0).drained);
}

TEST(PlayOutWatch, TheWaitIsAPeriodAtMostAndShorterAsTheLastFramesAreHeard) {
    struct Case {
        long left;
        milliseconds wait;
    };
    for (const Case c : {Case{200, milliseconds(40)}, Case{10, milliseconds(10)}, Case{1, milliseconds(2)},
                         Case{-5, milliseconds(40)}}) {
        PlayOut p;
        const auto step = p.after(milliseconds(10), c.left, 1);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(step.wait + std::chrono::microseconds(500)), c.wait)
            << "left " << c.left;
    }
}

TEST(PlayOutWatch, ADeviceThatTakesNothingForASpanIsGivenUp) {
    PlayOut p;
    EXPECT_FALSE(p.after(kSpan - milliseconds(10), 300, 300).givenUp);
    EXPECT_TRUE(p.after(milliseconds(20), 300, 300).givenUp);
}

TEST(PlayOutWatch, ADeviceThatTakesALittleNowAndThenIsGivenUpAfterItsSpans) {
    PlayOut p;
    long queued = 300;
    auto elapsed = milliseconds(0);
    PlayOutWatch::Step step;
    while (!step.givenUp && elapsed < kSpan * (limits::kPlayOutSpans + 1)) {
        --queued;
        step = p.after(milliseconds(500), queued, queued);
        elapsed += milliseconds(500);
    }
    EXPECT_TRUE(step.givenUp);
    EXPECT_GT(elapsed, kSpan * limits::kPlayOutSpans);
    EXPECT_LE(elapsed, kSpan * limits::kPlayOutSpans + milliseconds(500));
}

TEST(PlayOutWatch, TimeHeldAtAPauseCountsForNothing) {
    PlayOut p;
    p.now += std::chrono::seconds(10);
    p.watch.held(std::chrono::seconds(10));
    EXPECT_FALSE(p.after(kSpan - milliseconds(10), 300, 300).givenUp);
    EXPECT_TRUE(p.after(milliseconds(20), 300, 300).givenUp);
}

TEST(PlayOutWatch, AServerThatStandsStillIsFilledUpAndPlayedOutOnceOnlyTheSilenceIsLeft) {
    PlayOut p(true, 100);
    // Filled up before it starts: 200 frames of silence after the stream's end.
    PlayOutWatch watch(300, 1000, 0.04, true);
    EXPECT_EQ(watch.fillUp(100), 200);
    EXPECT_EQ(watch.fillUp(300), 0);
    EXPECT_EQ(watch.fillUp(-1), 0);

    // Ran dry with 100 frames of the stream left: it takes nothing until it
    // holds its prebuffer again.
    EXPECT_EQ(p.after(milliseconds(10), 100, 100).silence, 0);
    const auto still = p.after(ServerDepth::kStill + milliseconds(10), 100, 100);
    EXPECT_EQ(still.silence, 200);
    EXPECT_FALSE(still.drained);
    // It plays what it holds; the silence alone left, it played the stream out.
    EXPECT_FALSE(p.after(milliseconds(50), 250, 250).drained);
    EXPECT_TRUE(p.after(milliseconds(100), 150, 150).drained);
}

TEST(PlayOutWatch, ADeviceNotKeptShallowIsNeverFilledUp) {
    PlayOut p(false, 100);
    EXPECT_EQ(p.after(ServerDepth::kStill * 3, 100, 100).silence, 0);
}
