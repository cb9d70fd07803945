/*
 * Spaces callers through one shared number: under the mutex each takes the later of now and next_
 * as its start, and sleeps only if that lies ahead.
 */
#include "Info/RequestSpacing.h"

#include <algorithm>
#include <chrono>

#include "Platform/Clock.h"

namespace quavel {

RequestSpacing::RequestSpacing(const Clock& clock, double interval, Wait wait)
    : clock_(clock), interval_(interval), wait_(std::move(wait)) {}

double RequestSpacing::wait(const std::atomic<bool>* cancel) {
    std::unique_lock lock(mutex_);
    const double now = clock_.monotonic();
    const double start = std::max(now, next_);
    // Moved on before the wait and not moved back on cancel. With an interval of 1, calls at 10.0
    // and 10.2 start at 10.0 and 11.0.
    next_ = start + interval_;
    if (start <= now) return start;
    if (wait_) {
        lock.unlock();
        wait_(start - now);
        return start;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(start - now);
    woken_.wait_until(lock, until, [cancel] { return cancel && cancel->load(); });
    return start;
}

void RequestSpacing::wake() {
    { std::lock_guard lock(mutex_); }  // a waiter between its look at the flag and its sleep is asleep now
    woken_.notify_all();
}

}  // namespace quavel
