#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

namespace {

// The voluntary context switches of this process's thread named `name`: one
// per time it went to sleep and woke.
long wakeUps(const std::string& name) {
    namespace fs = std::filesystem;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line != name) continue;
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

}  // namespace

// Idle with a timer far ahead (a connection's cut-off), the thread sleeps
// until the timer is due instead of looking at the clock ten times a second.
TEST(PollThread, OnTheRealClockItSleepsUntilTheFirstTimerIsDue) {
    PollThread thread("Quavel.pollIdle", Clock::system());
    std::atomic<bool> fired{false};
    thread.after(1.2, [&] { fired = true; });
    thread.sync();
    const long before = wakeUps("Quavel.pollIdle");
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_LE(wakeUps("Quavel.pollIdle") - before, 1);  // before: one every 0.1 s
    for (int i = 0; i < 300 && !fired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fired);
}
