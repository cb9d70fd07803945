#pragma once

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <mutex>

namespace quavel {

// A thread's scheduling: its policy (SCHED_OTHER, SCHED_FIFO, …) and its
// priority within the policy.
struct ThreadPriority {
    int policy = SCHED_OTHER;
    int priority = 0;
    bool operator==(const ThreadPriority&) const = default;
};

// The calling thread's.
ThreadPriority threadPriority();
// Puts the calling thread at `priority`; false when refused (a real-time
// policy without the right to it).
bool setThreadPriority(const ThreadPriority& priority);

// The real-time priority a thread that feeds a sound device runs at, when the
// process may ask for it (refused without the right: the thread keeps its
// ordinary priority). Threads it starts inherit it.
bool raiseToAudioPriority();

// Back to the priority the thread had before its last raiseToAudioPriority().
void dropAudioPriority();

// Puts `thread` (any thread of the process) at `priority`; a real-time one is
// not inherited by the threads it starts. False when refused.
bool setThreadPriority(pthread_t thread, const ThreadPriority& priority);
// The real-time priority of a thread the device waits for a short while (a
// change rendered again before the device reaches it): below the threads that
// feed the device, above every ordinary thread of a busy machine.
ThreadPriority urgentPriority();

// A mutex that a thread at the audio priority shares with ordinary threads:
// while it waits for it, its holder runs at its priority (priority
// inheritance). With a plain mutex an ordinary holder that a busy machine
// preempts keeps the real-time thread waiting as long (beside stress-ng, up to
// seconds). A Lockable, for std::lock_guard and std::unique_lock.
class InheritingMutex final {
public:
    InheritingMutex();
    ~InheritingMutex();
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

private:
    friend class InheritingCondition;
    pthread_mutex_t mutex_;
};

// A condition to wait on with an InheritingMutex held, on the steady clock;
// as std::condition_variable, without a plain mutex of its own.
class InheritingCondition final {
public:
    using Lock = std::unique_lock<InheritingMutex>;
    using Clock = std::chrono::steady_clock;
    InheritingCondition();
    ~InheritingCondition();
    InheritingCondition(const InheritingCondition&) = delete;
    InheritingCondition& operator=(const InheritingCondition&) = delete;
    void notify_all();
    // False once `until` passed (it may also wake early).
    bool wait_until(Lock& lock, Clock::time_point until);
    template <class Predicate>
    void wait(Lock& lock, Predicate done) {
        while (!done()) pthread_cond_wait(&cond_, &lock.mutex()->mutex_);
    }
    // As std::condition_variable's: what `done` says last.
    template <class Predicate>
    bool wait_until(Lock& lock, Clock::time_point until, Predicate done) {
        while (!done())
            if (!wait_until(lock, until)) return done();
        return true;
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(Lock& lock, std::chrono::duration<Rep, Period> span, Predicate done) {
        return wait_until(lock, Clock::now() + std::chrono::ceil<Clock::duration>(span), std::move(done));
    }

private:
    pthread_cond_t cond_;
};

}  // namespace quavel
