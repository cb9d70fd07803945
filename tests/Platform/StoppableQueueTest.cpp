// A service's queue that a quit ends: the HTTP exchange under way ends at
// once, nothing queued runs after, and no thread of it is left; work held
// where no cancel reaches it is given up after a bounded wait, and its thread
// is joined once that work ends.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>

#include "Platform/BoundedCalls.h"
#include "Platform/Http.h"
#include "Platform/QueueTask.h"
#include "Platform/StoppableQueue.h"
#include "support/QuittingProcess.h"
#include "support/SilentPeer.h"

namespace quavel {
namespace {

bool atWork(const std::string& queue) {
    const auto queues = queuesAtWork();
    return std::find(queues.begin(), queues.end(), queue) != queues.end();
}

TEST(StoppableQueue, AStopEndsTheExchangeUnderWayAndRunsNothingQueuedAfterIt) {
    test::SilentPeer peer("127.0.0.1");
    StoppableQueue queue("Quavel.stopOne", 1);
    std::promise<Http::Failure> failure;
    queue.async([&] {
        Http::Request request;
        request.url = peer.url("/");
        request.timeout = 60;
        request.cancel = &queue.stopped();
        failure.set_value(Http::shared().perform(request).failure);
    });
    std::atomic<bool> ranAfter{false};
    queue.async([&] { ranAfter = true; });
    ASSERT_TRUE(QTest::qWaitFor([] { return atWork("Quavel.stopOne"); }, 10000));
    queue.stop();
    // Its threads ended before the stop returned.
    EXPECT_EQ(test::threadsNamed("Quavel.stopOne"), 0);
    EXPECT_FALSE(atWork("Quavel.stopOne"));
    auto ended = failure.get_future();
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(ended.get(), Http::Failure::Cancelled);
    EXPECT_FALSE(ranAfter);
    EXPECT_FALSE(queue.async([&] { ranAfter = true; }));
}

TEST(StoppableQueue, WorkNoCancelReachesIsGivenUpAndItsThreadJoinedOnceItEnds) {
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    {
        StoppableQueue queue("Quavel.stopHeld", 2);
        queue.async([open] { open.wait(); });
        ASSERT_TRUE(QTest::qWaitFor([] { return atWork("Quavel.stopHeld"); }, 10000));
        queue.stop();
        // Given up, not waited for: the work still runs, its owner may go.
        EXPECT_TRUE(atWork("Quavel.stopHeld"));
    }
    gate.set_value();
    EXPECT_EQ(BoundedCalls::shared().drain(20), 0u);
    EXPECT_EQ(test::threadsNamed("Quavel.stopHeld"), 0);
    EXPECT_FALSE(atWork("Quavel.stopHeld"));
}

}  // namespace
}  // namespace quavel
