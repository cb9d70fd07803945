#pragma once
// Keeps request starts at least `interval` seconds apart for every caller of
// the process. Each caller reserves its slot on entry (the next free start
// after the last one reserved), so concurrent callers queue behind each other
// instead of starting together. Runs on the monotonic side of a Clock; the
// wait is injectable so tests can record it instead of sleeping.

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

    // Blocks until the caller's start; returns that start (monotonic seconds).
    double wait();

private:
    const Clock& clock_;
    const double interval_;
    Wait wait_;
    std::mutex mutex_;
    double next_ = -std::numeric_limits<double>::infinity();  // guarded by mutex_: the next free start
};

}  // namespace quavel
