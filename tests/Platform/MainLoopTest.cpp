/*
 * Checks that tasks handed to MainLoop from worker threads run on the main thread. They run only
 * while the event loop does, so each test joins its worker first and then turns the loop with
 * qWaitFor until the tasks are done.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/MainLoop.h"

using namespace quavel;

TEST(MainLoop, PostFromWorkersRunsOnMainThreadInPostOrder) {
    EXPECT_TRUE(MainLoop::isMainThread());
    std::vector<int> order;  // touched on the main thread only
    std::atomic<bool> allOnMain{true};
    std::thread worker([&] {
        EXPECT_FALSE(MainLoop::isMainThread());
        for (int i = 0; i < 100; ++i)
            MainLoop::post([&, i] {
                allOnMain = allOnMain && MainLoop::isMainThread();
                order.push_back(i);
            });
    });
    // The worker can finish before a single task has run, so post must queue and return; waiting
    // for the task would block both threads here.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 100; }, 30000));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);
}

TEST(MainLoop, AfterRunsOnMainThreadAndSurvivesAThrowingTask) {
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    // Queued first, so the later tasks run only if the loop catches what this one throws.
    MainLoop::post([] { throw std::runtime_error("boom"); });
    std::thread worker([&] {
        MainLoop::after(0.001, [&] {
            onMain = MainLoop::isMainThread();
            ++ran;
        });
    });
    worker.join();
    MainLoop::after(-1, [&] { ++ran; });  // a negative delay means now
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 2; }, 30000));
    EXPECT_TRUE(onMain);
}
