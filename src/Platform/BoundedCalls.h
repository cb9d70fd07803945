#pragma once
// Calls into a device or a sound server that may never return: a server that
// stopped answering holds whoever calls it (an open, a drop, a close, a wait
// for its answer). Each call runs on a named thread of its own; the caller
// waits at most the time it gives and then goes on without it, leaving the
// call to finish on its thread, which owns what the call works on. At most
// `cap` threads run at once, so calls given up on a server that stays stopped
// do not pile up: past the cap a call that can be done without is refused,
// one that must happen (closing a handle) waits its turn. The cap counts per
// peer (one sound server, one card, however many names reach it): a peer that
// stopped answering costs only its own calls. A peer with a call given up and not yet returned is known not
// to answer, and so is one whose last request, in work that is not waited
// for, got no answer; at quit nothing waits on it. A thread whose call ended
// stays kLinger seconds for the next call to the same peer, so a steady stream
// of short calls (a device polled many times a second) is served by one
// thread: on a busy machine a thread just made may first run a second after.
// A thread waiting so is not under way: no drain, quit or cap counts it, and
// the calls' end ends it at once. Whichever thread serves a call, the call
// runs at its caller's scheduling policy and priority (a real-time output
// thread's at real time, an ordinary thread's ordinarily), and the serving
// thread goes back to its own after it.
// Every thread is joined here; at quit, drainAll() waits a bounded time for
// what is under way at peers that answer. Any thread may call.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AudioPriority.h"
#include "Platform/CallLimits.h"

namespace quavel {

class BoundedCalls {
public:
    static constexpr size_t kCap = 8;
    static constexpr double kLinger = limits::kLingerSeconds;  // seconds a thread waits for the next call
    enum class Outcome {
        finished,  // the call returned in time
        givenUp,   // still under way; it finishes on its thread
        refused,   // not run: `cap` calls are under way, or no thread could start
    };

    // The process's calls to no peer in particular. Never destroyed: calls
    // given up may still run at exit.
    static BoundedCalls& shared();
    // The calls to one peer, named by the caller (a card's, a server's). Never destroyed.
    static BoundedCalls& of(const std::string& peer);
    // drain() over every peer's calls, within `seconds` in all; peers known not
    // to answer are not waited for. Returns how many calls are still under way;
    // `atSilentPeers`, when given, gets how many of them are at such peers (the
    // rest outlived the time given).
    static size_t drainAll(double seconds, size_t* atSilentPeers = nullptr);
    // The drain at quit, after everything else: drainAll(), each call under
    // way waited for until kQuitSeconds after it began or the quit began
    // (quitBegins()), whichever is later, so that a peer that stopped
    // answering and is not known to yet (its request still runs out its time)
    // holds the quit no longer, and the rest of the quit's work goes on
    // meanwhile. What a device is owed is kept elsewhere for its next answer.
    static constexpr double kQuitSeconds = limits::kQuitDrainSeconds;
    // Calls that can be ended (call() with a stop) are ended first, and waited
    // for whatever their peer.
    static size_t drainAtQuit(size_t* atSilentPeers = nullptr);
    // The quit begins: the drain at quit counts from now (without it, from
    // the drain's own start). Once; any thread.
    static void quitBegins();
    // At the end of main, after the drain: the threads waiting for a next call
    // end and are joined, waited for at most `seconds`; from then on a thread
    // ends as soon as its call does (and the calls given up are joined by nobody).
    static void endIdleThreads(double seconds);

    // While one lives, the process is quitting: no call to a peer known not
    // to answer is waited for, whichever thread made it, a call already under
    // way included: one that can be done without is refused, one that must
    // happen is left to its thread at once. A call to any other peer is waited
    // for kSparingSeconds at most (counted from the first scope's start for a
    // call already under way).
    static constexpr double kSparingSeconds = limits::kSparingSeconds;
    class Sparing {
    public:
        Sparing();
        ~Sparing();
        Sparing(const Sparing&) = delete;
        Sparing& operator=(const Sparing&) = delete;
    };

    // A thread's way out of its waits, for another thread to take: while a
    // Cancel::Scope lives on a thread, cancel() ends at once that thread's
    // wait for a call under way (the call is given up, as one not answered in
    // time, and finishes on its own thread), and until clear() its further
    // calls are not waited for either (one that can be done without is
    // refused). For a thread whose work a newer request makes moot: an open
    // of a device the user has left.
    class Cancel {
    public:
        Cancel() = default;
        Cancel(const Cancel&) = delete;
        Cancel& operator=(const Cancel&) = delete;
        void cancel();  // any thread
        void clear();   // any thread
        bool cancelled() const;
        // Its thread waits now for a call under way (any thread may ask).
        bool waiting() const;

        class Scope {
        public:
            explicit Scope(Cancel& cancel);
            ~Scope();
            Scope(const Scope&) = delete;
            Scope& operator=(const Scope&) = delete;

        private:
            Cancel* before_;
        };

    private:
        friend class BoundedCalls;
        mutable std::mutex mutex_;
        std::atomic<bool> cancelled_{false};  // set under mutex_, read anywhere
        std::vector<BoundedCalls*> waiting_;  // guarded by mutex_: the calls its thread waits on
    };
    // The calling thread's Cancel was cancelled: a call it gave up or was
    // refused ended for that reason, not because its peer did not answer.
    static bool cancelledHere();

    explicit BoundedCalls(size_t cap = kCap);
    // Waits for every call, without a limit; a thread waiting for the next ends at once.
    ~BoundedCalls();
    BoundedCalls(const BoundedCalls&) = delete;
    BoundedCalls& operator=(const BoundedCalls&) = delete;

    // Runs `work` on a thread named `name` (at most 15 bytes) and waits at
    // most `seconds` for it. At the cap, `work` is not run (and destroyed here).
    Outcome call(const std::string& name, double seconds, std::function<void()> work);
    // As call(), for work whose waits are its own (a connection it made
    // itself, not a library's call): `stop` ends them, and so the work. The
    // quit's drain runs it for such a call still under way, given up or not,
    // and waits for the call to return. Any thread may run it, more than once.
    Outcome call(const std::string& name, double seconds, std::function<void()> work, std::function<void()> stop);
    // Runs `work`, which must happen sometime, and waits at most `seconds` for
    // it; at the cap it runs when a call under way ends. `stop`, when given,
    // ends its waits as call()'s does.
    Outcome release(const std::string& name, double seconds, std::function<void()> work,
                    std::function<void()> stop = {});

    // Runs `work` on a thread named `name` without waiting for it: for work
    // that ends by itself in a bounded time and answers through what it
    // captured (a device's queue of requests, each with its own time limit).
    // It counts as under way, not given up, so a drain waits for it. False,
    // with `work` not run (and destroyed here), at the cap or when no thread
    // could start.
    bool start(const std::string& name, std::function<void()> work);
    // Such work tells whether the peer answered its last request: one that
    // did not (no answer in its time, no connection) is known not to answer,
    // as with a call given up, until one is answered. So does any caller that
    // knows (a sound server that stopped taking a stream's frames, one whose
    // call returned in time).
    void answered(bool yes);

    // Calls running or waiting their turn.
    size_t underWay() const;
    // False while a call given up has not returned: the peer does not answer.
    bool answering() const;
    // A call given up has not returned: the peer has not answered since it
    // was asked (a mark of answered(false) alone is not that).
    bool awaitingGivenUp() const;
    // Waits at most `seconds` for every call under way, joins the threads that
    // ended, and returns how many calls are still under way.
    size_t drain(double seconds);
    // drain(), once no thread waits for a next call (those waiting end at
    // once, and a later call's thread ends with it): for the owner whose
    // calls end with the process, which joins every thread before main returns.
    size_t close(double seconds);

private:
    struct Job {
        std::string name;
        std::function<void()> work;
        struct State {
            bool returned = false;
            bool givenUp = false;
            std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
            std::function<void()> stop;  // set before it runs: ends it early (call())
        };
        std::shared_ptr<State> state;  // guarded by mutex_
        ThreadPriority priority;       // its caller's
    };
    struct Worker {
        std::thread thread;
        bool ended = false;
        std::optional<Job> next;             // guarded by mutex_: handed to it while it waits
        std::shared_ptr<Job::State> serving;  // guarded by mutex_: the call it runs
        std::condition_variable handed;      // a job was handed to it, or the calls close
    };
    Outcome submit(Job job, double seconds, bool mustRun);
    // Waits for `state` until `limit`, or less while quitting or cancelled;
    // true when the call returned. mutex_ held.
    bool await(std::unique_lock<std::mutex>& lock, const Job::State& state, std::chrono::steady_clock::time_point begun,
               std::chrono::steady_clock::time_point limit);
    // Wakes every wait on these calls to look again (quit began, a cancel).
    void nudge();
    // mutex_ held; takes the job (to a thread waiting for one, else a new
    // thread), or leaves it when no thread could start.
    bool launch(Job& job);
    void serve(std::list<Worker>::iterator self, Job job);
    void reap();           // mutex_ held: joins the threads that ended
    // The one end of the threads: from now on no thread waits for a next
    // call; those waiting end at once, and the calls under way too when
    // `withCalls` (a thread ends as its call returns). Waits for them until
    // `limit` (without a limit when none), joins those that ended, and
    // returns how many calls are still under way.
    size_t endThreads(std::optional<std::chrono::steady_clock::time_point> limit, bool withCalls);
    // Runs the stops of the calls under way that have one, and waits for
    // them until their quitDeadline().
    void stopCalls(std::chrono::steady_clock::time_point quit);
    // Every peer's calls in turn: those of one that answers drained by
    // `drain`, which says how many are left; those at one known not to answer
    // only counted, also apart in `atSilentPeers`. Returns how many are left.
    static size_t drainPeers(const std::function<size_t(BoundedCalls&)>& drain, size_t* atSilentPeers);
    // The drain at quit of these calls: each waited for until its quitDeadline().
    size_t drainForQuit(std::chrono::steady_clock::time_point quit);
    // mutex_ held: when the latest of the calls under way (those with a stop
    // only, when `stoppable`) is given up at a quit begun at `quit`.
    std::chrono::steady_clock::time_point quitDeadline(std::chrono::steady_clock::time_point quit, bool stoppable) const;
    bool stoppableUnderWay() const;  // mutex_ held
    void startWaiting();   // mutex_ held: starts jobs waiting their turn while under the cap
    bool silent() const;   // mutex_ held: the peer is known not to answer

    const size_t cap_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Worker> workers_;   // guarded by mutex_
    std::vector<std::list<Worker>::iterator> idle_;  // guarded by mutex_: threads waiting for a call
    bool closing_ = false;        // guarded by mutex_: destroyed or closed, no thread waits for another call
    std::deque<Job> waiting_;     // guarded by mutex_
    size_t running_ = 0;          // guarded by mutex_
    size_t givenUp_ = 0;          // guarded by mutex_: calls given up, not yet returned
    bool unanswered_ = false;     // guarded by mutex_: the last request of started work had no answer
};

}  // namespace quavel
