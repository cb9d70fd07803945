#include <gtest/gtest.h>

#include <atomic>

#include "Platform/Clock.h"
#include "Platform/PollThread.h"

using namespace quavel;

TEST(PollThread, SyncRunsThePostsAndTheTimersDueByTheClockOnly) {
    ManualClock clock;
    PollThread thread("q", clock);
    std::atomic<int> posted{0}, early{0}, late{0};
    thread.post([&] {
        ++posted;
        thread.after(0, [&] { ++posted; });  // queued by a task: not waited for
    });
    thread.after(5, [&] { ++early; });
    thread.after(10, [&] { ++late; });
    thread.sync();
    EXPECT_GE(posted, 1);
    EXPECT_EQ(early, 0);
    clock.advance(5);
    thread.sync();
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 0);
    thread.stop();
    thread.sync();  // stopped: returns at once
    EXPECT_EQ(late, 0);
}
