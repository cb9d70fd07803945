#pragma once
// Keeps request starts at least `interval` seconds apart for every caller of
// the process. Each caller reserves its slot on entry (the next free start
// after the last one reserved), so concurrent callers queue behind each other
// instead of starting together. Runs on the monotonic side of a Clock; the
// wait is injectable so tests can record it instead of sleeping.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>

namespace quavel {

class Clock;

class RequestSpacing {
public:
    using Wait = std::function<void(double seconds)>;

    // wait null: a real sleep of the calling thread.
    RequestSpacing(const Clock& clock, double interval, Wait wait = nullptr);

    // Blocks until the caller's start, or until its `cancel` is set and
    // wake() called; returns that start (monotonic seconds).
    double wait(const std::atomic<bool>* cancel = nullptr);
    // Ends the waits whose cancel is set (any thread).
    void wake();

private:
    const Clock& clock_;
    const double interval_;
    Wait wait_;  // null: a sleep that wake() ends
    std::mutex mutex_;
    std::condition_variable woken_;
    double next_ = -std::numeric_limits<double>::infinity();  // guarded by mutex_: the next free start
};

}  // namespace quavel
