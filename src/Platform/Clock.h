#pragma once
// Time as rules read it. Every rule that depends on time takes a Clock, so
// tests move a ManualClock forward instead of sleeping.

#include <mutex>

namespace quavel {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time, seconds since 1970-01-01 UTC.
    virtual double now() const = 0;
    // Seconds on a clock that never jumps (for durations and deadlines).
    virtual double monotonic() const = 0;
    // The real clock (CLOCK_REALTIME, CLOCK_MONOTONIC). Thread-safe.
    static Clock& system();
};

// A clock that moves only when told to. Thread-safe.
class ManualClock : public Clock {
public:
    explicit ManualClock(double wall = 1'700'000'000.0, double monotonic = 1000.0)
        : wall_(wall), monotonic_(monotonic) {}
    double now() const override;
    double monotonic() const override;
    // Moves both clocks forward by s seconds.
    void advance(double s);
    // Sets the wall clock only (as when the user changes the system time).
    void set(double wall);

private:
    mutable std::mutex mutex_;
    double wall_;       // guarded by mutex_
    double monotonic_;  // guarded by mutex_
};

}  // namespace quavel
