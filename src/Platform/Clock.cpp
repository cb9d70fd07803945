/*
 * Reads two kernel clocks as seconds in a double, and keeps a hand-moved pair of times behind one
 * mutex.
 */
#include "Platform/Clock.h"

#include <ctime>

namespace quavel {
namespace {

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class SystemClock final : public Clock {
public:
    double now() const override { return readClock(CLOCK_REALTIME); }
    double monotonic() const override { return readClock(CLOCK_MONOTONIC); }
};

}  // namespace

Clock& Clock::system() {
    // Built on the first call, which C++ makes thread-safe; it holds no state, so threads share it
    // without a lock.
    static SystemClock clock;
    return clock;
}

double ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

double ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

void ManualClock::advance(double s) {
    std::lock_guard lock(mutex_);
    wall_ += s;
    monotonic_ += s;
}

void ManualClock::set(double wall) {
    std::lock_guard lock(mutex_);
    // monotonic_ stays put, so durations measured on it do not see the jump.
    wall_ = wall;
}

}  // namespace quavel
