/*
 * Reads and sets the scheduling of threads through pthreads, and supplies a lock and a condition
 * that real-time and ordinary threads can share. A raise remembers in a thread-local what the
 * thread ran at, so the drop that undoes it has to run on the same thread. The condition sleeps on
 * the native mutex inside the lock, so a waiter must already hold it through its unique_lock.
 */
#include "Platform/AudioPriority.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <exception>

namespace quavel {

namespace {

// What the thread ran at before its last raise.
thread_local ThreadPriority t_beforeRaise;

}  // namespace

ThreadPriority threadPriority() {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return {};
    return {policy, param.sched_priority};
}

bool setThreadPriority(const ThreadPriority& priority) {
    sched_param param{};
    param.sched_priority = priority.priority;
    return pthread_setschedparam(pthread_self(), priority.policy, &param) == 0;
}

bool raiseToAudioPriority() {
    const ThreadPriority before = threadPriority();
    if (!setThreadPriority({SCHED_FIFO, sched_get_priority_min(SCHED_FIFO) + 10})) return false;
    // Saved only once the raise succeeded, so a refused one leaves the earlier value for
    // dropAudioPriority().
    t_beforeRaise = before;
    return true;
}

void dropAudioPriority() { setThreadPriority(t_beforeRaise); }

bool setThreadPriority(pthread_t thread, const ThreadPriority& priority) {
    sched_param param{};
    param.sched_priority = priority.priority;
    // With the flag, threads that `thread` starts begin at SCHED_OTHER again; an ordinary policy
    // goes in unchanged.
    const int policy = priority.policy == SCHED_OTHER ? priority.policy : priority.policy | SCHED_RESET_ON_FORK;
    return pthread_setschedparam(thread, policy, &param) == 0;
}

// On Linux the SCHED_FIFO minimum is 1, so this is 6, against 11 for raiseToAudioPriority().
ThreadPriority urgentPriority() { return {SCHED_FIFO, sched_get_priority_min(SCHED_FIFO) + 5}; }

InheritingMutex::InheritingMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

InheritingMutex::~InheritingMutex() { pthread_mutex_destroy(&mutex_); }

void InheritingMutex::lock() {
    // Fails only on a deadlock or a holder that died, faults of the program.
    if (pthread_mutex_lock(&mutex_) != 0) std::terminate();
}

void InheritingMutex::unlock() { pthread_mutex_unlock(&mutex_); }

bool InheritingMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

InheritingCondition::InheritingCondition() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);  // the steady clock's
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

InheritingCondition::~InheritingCondition() { pthread_cond_destroy(&cond_); }

void InheritingCondition::notify_all() { pthread_cond_broadcast(&cond_); }

bool InheritingCondition::wait_until(Lock& lock, Clock::time_point until) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    // Splits the count as timespec needs it: 2500000000 becomes 2 s and 500000000 ns.
    const timespec at{time_t(since / 1000000000), long(since % 1000000000)};
    return pthread_cond_timedwait(&cond_, &lock.mutex()->mutex_, &at) != ETIMEDOUT;
}

}  // namespace quavel
