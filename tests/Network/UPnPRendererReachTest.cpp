// Whether a UPnP renderer's device still answers, on a made clock.

#include <gtest/gtest.h>

#include "Network/UPnPRendererReach.h"
#include "Platform/CallLimits.h"
#include "Platform/Clock.h"

namespace quavel {
namespace {

// Unanswered polls make the device gone only once it has answered none for
// as long as a request may take; an answer meanwhile starts that again.
TEST(UPnPRendererReachTest, ADeviceIsGoneOnceItAnsweredNothingForAsLongAsARequestMayTake) {
    ManualClock clock;
    UPnPRendererReach reach(clock);
    reach.reset();
    clock.advance(limits::kRendererNoAnswerSeconds - 0.01);
    EXPECT_FALSE(reach.silentTooLong());
    reach.answered();
    clock.advance(limits::kRendererNoAnswerSeconds - 0.01);
    EXPECT_FALSE(reach.silentTooLong());
    clock.advance(0.01);
    EXPECT_TRUE(reach.silentTooLong());
    EXPECT_FALSE(reach.gone()) << "said gone only by the renderer";
}

// Said gone, the device is asked at once, and again as soon as an ask runs
// out, but no sooner than a quarter second after it was last asked (one that
// refuses connections answers at once); an answer ends it.
TEST(UPnPRendererReachTest, ADeviceSaidGoneIsAskedAgainAsSoonAsAnAskRunsOut) {
    ManualClock clock;
    UPnPRendererReach reach(clock);
    reach.sayGone();
    EXPECT_TRUE(reach.gone());
    EXPECT_TRUE(reach.dueToAsk());
    struct Case {
        double took;  // how long the ask took to go unanswered
        double wait;  // until the next
    };
    for (const Case k : {Case{0, 0.25}, Case{0.1, 0.15}, Case{0.25, 0}, Case{6, 0}}) {
        SCOPED_TRACE(::testing::Message() << "unanswered after " << k.took << " s");
        const double asked = clock.monotonic();
        clock.advance(k.took);
        EXPECT_NEAR(reach.askAgain(asked), k.wait, 1e-9);
        EXPECT_EQ(reach.dueToAsk(), k.wait == 0);
        clock.advance(k.wait);
        EXPECT_TRUE(reach.dueToAsk());
    }
    reach.answered();
    EXPECT_FALSE(reach.gone());
    EXPECT_FALSE(reach.dueToAsk());
    EXPECT_FALSE(reach.silentTooLong());
}

}  // namespace
}  // namespace quavel
