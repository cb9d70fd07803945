// Calls that may never return, run on named threads with a cap: a call that
// does not end in time is given up and left to finish on its thread, the cap
// refuses calls that can be done without and queues those that must happen,
// and a drain waits a bounded time for what is under way. Each peer has its
// own cap, and one known not to answer is not waited for at quit.

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "Platform/BoundedCalls.h"

namespace quavel {
namespace {

// Work that blocks until the test opens the gate.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void pass() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

std::set<std::string> threadNames() {
    std::set<std::string> names;
    DIR* dir = ::opendir("/proc/self/task");
    while (dirent* e = dir ? ::readdir(dir) : nullptr) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(in, name);
        names.insert(name);
    }
    if (dir) ::closedir(dir);
    return names;
}

TEST(BoundedCalls, GivesUpLateCallsAndKeepsThemUnderACap) {
    BoundedCalls calls(2);
    Gate gate;
    std::atomic<int> ran{0};
    using O = BoundedCalls::Outcome;
    EXPECT_EQ(calls.call("Quavel.quick", 5, [&] { ++ran; }), O::finished);
    EXPECT_EQ(calls.call("Quavel.stuckA", 0.05, [&] { gate.pass(); ++ran; }), O::givenUp);
    EXPECT_EQ(calls.call("Quavel.stuckB", 0.05, [&] { gate.pass(); ++ran; }), O::givenUp);
    // Both given-up calls run on threads of their own names.
    const auto names = threadNames();
    EXPECT_TRUE(names.count("Quavel.stuckA") && names.count("Quavel.stuckB"));
    // At the cap: a call that can be done without is refused, one that must
    // happen waits its turn.
    EXPECT_EQ(calls.call("Quavel.optional", 5, [&] { ++ran; }), O::refused);
    EXPECT_EQ(calls.release("Quavel.close", 0.05, [&] { ++ran; }), O::givenUp);
    EXPECT_EQ(calls.underWay(), 3u);
    EXPECT_EQ(calls.drain(0.05), 3u);  // a drain gives up too
    EXPECT_EQ(ran, 1);

    gate.release();
    EXPECT_EQ(calls.drain(30), 0u);
    EXPECT_EQ(ran, 4);
    const auto after = threadNames();
    EXPECT_FALSE(after.count("Quavel.stuckA") || after.count("Quavel.stuckB") || after.count("Quavel.close"));
}

// A peer with a call given up is known not to answer until that call
// returns; while a Sparing scope lives, its calls are not waited for: a call
// that can be done without is refused, one that must happen is left at once.
// Another peer's calls are neither capped nor waited for because of it.
TEST(BoundedCalls, APeerThatDoesNotAnswerCostsOnlyItselfAndIsNotWaitedForAtQuit) {
    using O = BoundedCalls::Outcome;
    BoundedCalls& hung = BoundedCalls::of("test.hung");
    BoundedCalls& other = BoundedCalls::of("test.other");
    EXPECT_EQ(&hung, &BoundedCalls::of("test.hung"));
    Gate gate;
    for (size_t i = 0; i < BoundedCalls::kCap; ++i)
        EXPECT_EQ(hung.call("Quavel.stuck", 0.01, [&] { gate.pass(); }), O::givenUp);
    EXPECT_EQ(hung.call("Quavel.stuck", 5, [] {}), O::refused);
    EXPECT_FALSE(hung.answering());
    EXPECT_EQ(other.call("Quavel.quick", 5, [] {}), O::finished);
    EXPECT_TRUE(other.answering());

    std::atomic<int> ran{0};
    {
        const BoundedCalls::Sparing spared;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(hung.call("Quavel.open", 5, [&] { ++ran; }), O::refused);
        EXPECT_EQ(hung.release("Quavel.close", 5, [&] { ++ran; }), O::givenUp);
        EXPECT_EQ(other.call("Quavel.quick", 5, [&] { ++ran; }), O::finished);
        // Quit: the peer that does not answer is not waited for, the other is.
        EXPECT_EQ(BoundedCalls::drainAll(5), BoundedCalls::kCap + 1);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 2.0);
    }
    EXPECT_EQ(ran, 1);
    gate.release();
    EXPECT_EQ(hung.drain(30), 0u);
    EXPECT_EQ(ran, 2);  // the close ran once a thread was free
    EXPECT_TRUE(hung.answering());
}

}  // namespace
}  // namespace quavel
