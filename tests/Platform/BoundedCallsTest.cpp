// Calls that may never return, run on named threads with a cap: a call that
// does not end in time is given up and left to finish on its thread, the cap
// refuses calls that can be done without and queues those that must happen,
// and a drain waits a bounded time for what is under way. Each peer has its
// own cap, and one known not to answer is not waited for at quit.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "Platform/ProcessThreads.h"
#include "support/QuittingProcess.h"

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

// Waits until `done` holds, at most `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds = 30) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Quitting reaches the calls under way on every thread, not only the
// quitting one's: a thread's open of a server known not to answer is given
// up at once, and one to a peer not yet known so is waited for briefly, where
// both waited out their own limit (a minute here).
TEST(BoundedCalls, AtQuitACallUnderWayOnAnotherThreadIsGivenUp) {
    using O = BoundedCalls::Outcome;
    BoundedCalls& hung = BoundedCalls::of("test.quit.hung");
    BoundedCalls& unknown = BoundedCalls::of("test.quit.unknown");
    Gate gate;
    EXPECT_EQ(hung.call("Quavel.stuck", 0.01, [&] { gate.pass(); }), O::givenUp);
    auto onHung = std::async(std::launch::async, [&] { return hung.call("Quavel.open", 60, [&] { gate.pass(); }); });
    auto onUnknown =
        std::async(std::launch::async, [&] { return unknown.call("Quavel.open", 60, [&] { gate.pass(); }); });
    ASSERT_TRUE(waitUntil([&] { return hung.underWay() == 2 && unknown.underWay() == 1; }));
    {
        const BoundedCalls::Sparing quitting;
        EXPECT_EQ(onHung.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(onUnknown.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    gate.release();
    EXPECT_EQ(onHung.get(), O::givenUp);
    EXPECT_EQ(onUnknown.get(), O::givenUp);
    EXPECT_EQ(hung.drain(30), 0u);
    EXPECT_EQ(unknown.drain(30), 0u);
}

// A thread's Cancel tells while that thread waits for a call under way, ends
// the wait at once and refuses its further calls until cleared, saying why;
// another thread's calls are not touched by it.
TEST(BoundedCalls, ACancelEndsItsThreadsWaitAtOnceAndRefusesItsCallsUntilCleared) {
    using O = BoundedCalls::Outcome;
    BoundedCalls& peer = BoundedCalls::of("test.cancel");
    BoundedCalls::Cancel cancel;
    Gate gate;
    struct Seen {
        O waited = O::finished, next = O::finished, cleared = O::refused;
        bool why = false;
    };
    auto thread = std::async(std::launch::async, [&] {
        const BoundedCalls::Cancel::Scope scope(cancel);
        Seen seen;
        seen.waited = peer.call("Quavel.open", 60, [&] { gate.pass(); });
        seen.why = BoundedCalls::cancelledHere();
        seen.next = peer.call("Quavel.open", 60, [] {});
        cancel.clear();
        seen.cleared = peer.call("Quavel.open", 60, [] {});
        return seen;
    });
    ASSERT_TRUE(waitUntil([&] { return peer.underWay() == 1; }));
    EXPECT_TRUE(cancel.waiting());
    cancel.cancel();
    EXPECT_EQ(peer.call("Quavel.other", 60, [] {}), O::finished);
    ASSERT_EQ(thread.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(cancel.waiting());
    gate.release();
    const Seen seen = thread.get();
    EXPECT_EQ(seen.waited, O::givenUp);
    EXPECT_TRUE(seen.why);
    EXPECT_EQ(seen.next, O::refused);
    EXPECT_EQ(seen.cleared, O::finished);
    EXPECT_FALSE(BoundedCalls::cancelledHere());
    EXPECT_EQ(peer.drain(30), 0u);
}

bool threadAlive(pid_t tid) {
    struct stat st {};
    return ::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

// Threads that served their call and wait for the next are not under way: a
// drain or a quit's drainAll returns without them, the cap counts only calls
// under way (kCap more are taken, on those same threads), and the calls' end
// ends them at once rather than after their wait.
TEST(BoundedCalls, AThreadWaitingForTheNextCallIsNotUnderWay) {
    using O = BoundedCalls::Outcome;
    BoundedCalls& calls = BoundedCalls::of("test.idle");
    std::mutex mutex;
    std::set<pid_t> served;  // the threads that ran the calls, guarded by mutex
    auto note = [&] {
        std::lock_guard lock(mutex);
        served.insert(::gettid());
    };
    Gate first;
    std::vector<std::future<O>> each;
    for (size_t i = 0; i < BoundedCalls::kCap; ++i)
        each.push_back(std::async(std::launch::async, [&] {
            return calls.call("Quavel.busy", 60, [&] {
                note();
                first.pass();
            });
        }));
    ASSERT_TRUE(waitUntil([&] { return calls.underWay() == BoundedCalls::kCap; }));
    first.release();
    for (auto& call : each) EXPECT_EQ(call.get(), O::finished);
    const std::set<pid_t> waiting = served;
    ASSERT_EQ(waiting.size(), BoundedCalls::kCap);

    EXPECT_EQ(calls.underWay(), 0u);
    EXPECT_EQ(calls.drain(30), 0u);
    EXPECT_EQ(BoundedCalls::drainAll(30), 0u);
    for (const pid_t tid : waiting) EXPECT_TRUE(threadAlive(tid));  // still waiting: nothing waited for them

    Gate second;
    for (size_t i = 0; i < BoundedCalls::kCap; ++i)
        EXPECT_EQ(calls.call("Quavel.busy", 0.01, [&] {
            note();
            second.pass();
        }),
                  O::givenUp);
    EXPECT_EQ(calls.call("Quavel.busy", 60, [] {}), O::refused);
    EXPECT_EQ(served, waiting);  // served by the threads that waited
    second.release();
    EXPECT_EQ(calls.drain(30), 0u);

    auto own = std::make_unique<BoundedCalls>();
    pid_t tid = 0;
    EXPECT_EQ(own->call("Quavel.busy", 60, [&] { tid = ::gettid(); }), O::finished);
    ASSERT_TRUE(threadAlive(tid));
    const auto began = std::chrono::steady_clock::now();
    own.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
              BoundedCalls::kLinger / 2);
    EXPECT_FALSE(threadAlive(tid));
}

// Calls closed (their owner's calls end with the process): a thread waiting
// for the next call ends at once, a call under way is waited for as long as
// given, and every thread is joined once its call returns, one that serves a
// call started after the close included.
TEST(BoundedCalls, ClosedEveryThreadEndsWithItsCallAndIsJoined) {
    BoundedCalls& calls = BoundedCalls::of("test.closed");
    std::mutex mutex;
    std::set<pid_t> served;  // guarded by mutex
    auto note = [&] {
        std::lock_guard lock(mutex);
        served.insert(::gettid());
    };
    Gate held;
    ASSERT_TRUE(calls.start("Quavel.quick", note));
    ASSERT_TRUE(waitUntil([&] { return calls.underWay() == 0; }));
    ASSERT_TRUE(calls.start("Quavel.held", [&] {
        note();
        held.pass();
    }));
    EXPECT_EQ(calls.close(0.05), 1u);
    held.release();
    EXPECT_EQ(calls.close(30), 0u);
    ASSERT_TRUE(calls.start("Quavel.late", note));
    EXPECT_EQ(calls.close(30), 0u);
    std::lock_guard lock(mutex);
    for (const pid_t tid : served) EXPECT_FALSE(threadAlive(tid)) << "a thread left waiting";
}

// A call runs at its caller's scheduling policy and priority, on whichever
// thread serves it: here one thread, made by the first (ordinary) caller and
// waiting for the next call, serves every caller in turn. Before, it ran a
// real-time caller's call at the ordinary priority it was made with.
TEST(BoundedCalls, ACallRunsAtItsCallersPriority) {
    // The real-time priority an output thread gets here, when the process may.
    std::optional<ThreadPriority> realTime;
    std::thread([&] {
        if (raiseToAudioPriority()) realTime = threadPriority();
    }).join();
    const ThreadPriority ordinary{SCHED_OTHER, 0};
    const ThreadPriority batch{SCHED_BATCH, 0};  // another policy any thread may take
    std::vector<ThreadPriority> callers{ordinary, batch, ordinary};
    if (realTime) callers.insert(callers.begin() + 1, {*realTime, ordinary, *realTime});

    BoundedCalls calls;
    std::set<pid_t> servers;
    for (const ThreadPriority& caller : callers) {
        ThreadPriority seen, after;
        std::thread([&] {
            ASSERT_TRUE(setThreadPriority(caller));
            EXPECT_EQ(calls.call("Quavel.call", 60,
                                 [&] {
                                     seen = threadPriority();
                                     servers.insert(::gettid());
                                 }),
                      BoundedCalls::Outcome::finished);
            after = threadPriority();
        }).join();
        EXPECT_EQ(seen.policy, caller.policy);
        EXPECT_EQ(seen.priority, caller.priority);
        EXPECT_EQ(after, caller);  // the caller keeps its own
    }
    EXPECT_EQ(servers.size(), 1u);
    if (::geteuid() == 0) {
        EXPECT_TRUE(realTime);  // root may always take it
    }
}

// The quit's drain ends a call whose waits are its own though its peer is
// known not to answer (its call given up), and waits for it; then the threads
// waiting for a next call end: none of the calls' threads is left.
TEST(BoundedCalls, TheQuitEndsCallsThatCanBeEndedAndTheThreadsWaitingForTheNext) {
    using O = BoundedCalls::Outcome;
    BoundedCalls& calls = BoundedCalls::of("test.stoppable");
    EXPECT_EQ(calls.call("Quavel.lingers", 60, [] {}), O::finished);
    Gate held;
    std::atomic<int> stops{0};
    EXPECT_EQ(calls.call("Quavel.ownWait", 0.05, [&] { held.pass(); },
                         [&] {
                             ++stops;
                             held.release();
                         }),
              O::givenUp);
    EXPECT_FALSE(calls.answering());

    size_t silent = 0;
    EXPECT_EQ(BoundedCalls::drainAtQuit(&silent), 0u);
    EXPECT_EQ(silent, 0u);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(calls.underWay(), 0u);
    BoundedCalls::endIdleThreads(30);
    EXPECT_TRUE(waitUntil([] {
        const std::vector<std::string> running = otherThreads();
        return std::none_of(running.begin(), running.end(),
                            [](const std::string& thread) { return thread.rfind("Quavel.", 0) == 0; });
    }));
}

// A quit whose own work (windows, services, the engine letting go of its
// device) takes as long as the drain would wait, with a call under way at a
// peer that answers (a renderer's poll when the quit began, its last Stop
// behind it): the drain waits for it only until its time from the quit's
// start is up. Says how long the drain took.
QUAVEL_QUITTING_CHILD(QuitWithACallUnderWay) {
    BoundedCalls& calls = BoundedCalls::of("test.quitStart");
    Gate held;
    if (!calls.start("Quavel.held", [&held] { held.pass(); })) return 1;
    BoundedCalls::quitBegins();
    std::this_thread::sleep_for(std::chrono::duration<double>(BoundedCalls::kQuitSeconds));
    const auto began = std::chrono::steady_clock::now();
    const size_t left = BoundedCalls::drainAtQuit();
    std::printf("left %zu, took %.3f\n", left,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    std::fflush(stdout);
    held.release();
    calls.close(30);
    return 0;
}

// The drain's wait overlaps the rest of the quit: before, it counted from its
// own start, and a call under way added its whole wait to the quit's time.
TEST(BoundedCalls, TheQuitsDrainCountsFromTheQuitsStart) {
    const test::QuitOutcome quit = test::runQuitting("QuitWithACallUnderWay");
    ASSERT_TRUE(quit.ended) << quit.out;
    const size_t at = quit.out.find("left 1, took ");
    ASSERT_NE(at, std::string::npos) << quit.out;
    EXPECT_LT(std::stod(quit.out.substr(at + 13)), BoundedCalls::kQuitSeconds / 2) << quit.out;
}

}  // namespace
}  // namespace quavel
