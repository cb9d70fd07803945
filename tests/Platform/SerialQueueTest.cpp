/*
 * Exercises the serial queue from its task order to the end of its thread. Tasks record what they
 * see in plain locals, and a sync, a latch or the queue's destruction makes those safe to read
 * from the test's thread. The last two tests hold a task at a gate, a promise the test fulfils
 * later, to see how queuesAtWork and endQueueThreads treat a queue that is busy. Threads are
 * recognised by name, so each queue there has its own.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/ConcurrentQueue.h"
#include "Platform/ProcessThreads.h"
#include "Platform/QueueTask.h"
#include "Platform/SerialQueue.h"

using namespace quavel;

namespace {
// No thread of the process has this name, within 30 s (one joined may still be listed a moment).
bool threadGone(const std::string& name) {
    // Polls, because a thread that was joined can stay in the list briefly; the deadline turns a
    // thread that never ends into a failure instead of a hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const std::vector<std::string> running = otherThreads();
        if (std::count(running.begin(), running.end(), name) == 0) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
}

std::string currentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}
}  // namespace

TEST(SerialQueue, RunsOnOneNamedThreadInFifoOrder) {
    struct Case {
        std::string name;
        std::string expected;  // the kernel keeps 15 bytes
    };
    // The second name has 18 bytes, and the first 15 of them are "Quavel.musicbra".
    for (const Case& c : {Case{"Quavel.db", "Quavel.db"}, Case{"Quavel.musicbrainz", "Quavel.musicbra"}}) {
        SerialQueue queue(c.name);
        std::vector<int> order;  // touched on the queue only
        std::string threadName;
        std::thread::id first;
        bool oneThread = true;
        for (int i = 0; i < 1000; ++i)
            queue.async([&, i] {
                // The first task records the thread that the later ones are compared with.
                if (i == 0) first = std::this_thread::get_id(), threadName = currentThreadName();
                oneThread = oneThread && std::this_thread::get_id() == first && queue.isCurrent();
                order.push_back(i);
            });
        // In a FIFO queue this empty task runs after the 1000 before it, so the locals can be read
        // once it returns.
        queue.sync([] {});
        EXPECT_EQ(threadName, c.expected);
        EXPECT_TRUE(oneThread);
        ASSERT_EQ(order.size(), 1000u);
        for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[size_t(i)], i);
        EXPECT_FALSE(queue.isCurrent());
    }
}

TEST(SerialQueue, ConcurrentProducersNeverOverlap) {
    SerialQueue queue("Quavel.test");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int counter = 0;  // only on the queue
    std::vector<std::thread> producers;
    for (int t = 0; t < 8; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                queue.async([&] {
                    // A count other than 0 on entry means another task is between the two atomic
                    // steps.
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    ++counter;
                    inside.fetch_sub(1);
                });
        });
    // Joining first guarantees that all 8 x 500 = 4000 tasks are queued before the sync, which
    // then runs behind them.
    for (auto& p : producers) p.join();
    int seen = 0;
    queue.sync([&] { seen = counter; });
    EXPECT_EQ(seen, 4000);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncRethrowsAndReentersWithoutDeadlock) {
    SerialQueue queue("Quavel.test");
    // An exception from a sync task reaches the caller; one from an async task has no caller to
    // reach.
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("bad"); }), std::runtime_error);
    queue.async([] { throw std::runtime_error("ignored"); });  // logged; the queue goes on
    int depth = 0;
    // The inner sync is called on the queue's own thread, where waiting for its turn would never
    // end, so it has to run in place.
    queue.sync([&] { queue.sync([&] { depth = 2; }); });
    EXPECT_EQ(depth, 2);
}

TEST(SerialQueue, AfterRunsLaterOnTheQueue) {
    SerialQueue queue("Quavel.test");
    std::latch done(2);
    std::atomic<bool> onQueue{true};
    queue.after(0.001, [&] {
        onQueue = onQueue && queue.isCurrent();
        // Counting down comes last, so the flag is already written when the test wakes and reads
        // it.
        done.count_down();
    });
    queue.after(0, [&] {
        onQueue = onQueue && queue.isCurrent();
        done.count_down();
    });
    done.wait();
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueue, DestructorFinishesQueuedTasksAndDropsDelayedOnes) {
    std::atomic<int> ran{0};
    std::atomic<bool> delayedRan{false};
    {
        SerialQueue queue("Quavel.test");
        // The destructor starts with most of this backlog likely still waiting, and must run all
        // of it. The hour-long delay below would stall the test if delayed tasks were waited for.
        queue.async([&] { std::this_thread::yield(); });
        for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
        queue.after(3600, [&] { delayedRan = true; });
    }
    EXPECT_EQ(ran, 100);
    EXPECT_FALSE(delayedRan);
}

// The check at the end of the process: a task still held is named, one that
// ends within the wait (as a sync's does just after it answered) is not.
TEST(SerialQueue, AtWorkNamesATaskStillHeldAndNotOneThatEndsWithinTheWait) {
    const auto listed = [](double waitSeconds) {
        const auto queues = queuesAtWork(waitSeconds);
        return std::count(queues.begin(), queues.end(), "Quavel.settle");
    };
    SerialQueue queue("Quavel.settle");
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::latch started(1);
    // The latch shows that the task is running and not merely queued. The task holds its own copy
    // of the shared future and blocks until the gate opens.
    queue.async([&started, open] {
        started.count_down();
        open.wait();
    });
    started.wait();
    EXPECT_EQ(listed(0.05), 1);
    // The gate opens from another thread while queuesAtWork may already be waiting, so the held
    // task can end within the 30 seconds.
    std::thread release([&gate] { gate.set_value(); });
    EXPECT_EQ(listed(30), 0);
    release.join();
}

// The end of the process: the threads of the queues still alive (the
// process-wide services') end, what they are given after runs on the caller's
// thread, and a queue whose task is still held is named and serves on.
TEST(QueueEnd, EndsTheThreadsOfIdleQueuesAndLeavesOneAtWorkServing) {
    SerialQueue idle("Quavel.endIdle");
    ConcurrentQueue pool("Quavel.endPool", 3);
    SerialQueue held("Quavel.endHeld");
    // A timer still an hour away must not count as work that keeps this queue's thread alive.
    idle.after(3600, [] {});
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::latch started(1);
    held.async([&started, open] {
        started.count_down();
        open.wait();
    });
    started.wait();

    // The held task outlasts the 0.2 seconds, so its queue alone is reported. All three names have
    // 14 bytes and so reach the thread list uncut.
    EXPECT_EQ(endQueueThreads(0.2), std::vector<std::string>{"Quavel.endHeld"});
    for (const char* ended : {"Quavel.endIdle", "Quavel.endPool"}) EXPECT_TRUE(threadGone(ended)) << ended;
    const std::vector<std::string> running = otherThreads();
    EXPECT_EQ(std::count(running.begin(), running.end(), "Quavel.endHeld"), 1);

    const auto self = std::this_thread::get_id();
    std::thread::id ranOn;
    // The task runs inside the async call itself, which is why the result can be read on the next
    // line without a sync.
    idle.async([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, self);
    // Cleared so that the pool's check cannot pass on the value the idle queue left.
    ranOn = {};
    pool.async([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, self);
    idle.sync([&] { ranOn = {}; });
    EXPECT_EQ(ranOn, std::thread::id());

    // The gate has to open before the sync, which waits behind the held task.
    gate.set_value();
    held.sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, self);
}
