/*
 * Runs a thread pool through real threads: tasks running side by side, the drain on destruction,
 * and waiting for idle. Tasks capture test locals by reference, so those locals must outlive the
 * work.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "Platform/ConcurrentQueue.h"

using namespace quavel;

TEST(ConcurrentQueue, RunsAsManyTasksAtOnceAsItHasThreads) {
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    std::set<std::string> names;
    {
        // The inner scope destroys the queue before the checks below, which can then read running
        // and names without the lock.
        ConcurrentQueue queue("Quavel.cache", 3);
        // Each task waits until all three run together: with fewer threads
        // running at once this would never finish.
        for (int i = 0; i < 3; ++i)
            queue.async([&] {
                // Linux limits a thread name to 15 characters plus the terminator.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                std::unique_lock lock(mutex);
                names.insert(name);
                ++running;
                cv.notify_all();
                cv.wait(lock, [&] { return running == 3; });
            });
    }
    EXPECT_EQ(running, 3);
    EXPECT_EQ(names, std::set<std::string>{"Quavel.cache"});
}

TEST(ConcurrentQueue, TheDestructorRunsQueuedTasksAndSurvivesThrows) {
    std::atomic<int> done{0};
    {
        ConcurrentQueue queue("q", 2);
        queue.async([] { throw std::runtime_error("task failure"); });
        for (int i = 0; i < 100; ++i) queue.async([&] { ++done; });
        EXPECT_FALSE(queue.isCurrent());
    }
    EXPECT_EQ(done, 100);
}

TEST(ConcurrentQueue, WaitIdleReturnsOnceQueuedTasksAndTheirFollowUpsAreDone) {
    ConcurrentQueue queue("q", 3);
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i)
        queue.async([&] {
            queue.async([&] { ++done; });  // queued from a task: waited for too
            ++done;
        });
    queue.waitIdle();
    // Each of the 50 tasks counts once and queues one more that counts once: 100.
    EXPECT_EQ(done, 100);
    queue.waitIdle();  // idle already: returns at once
}
