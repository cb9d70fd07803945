#pragma once
// Runs an action once a delay has passed since the last call to arm(). The
// delay is measured on an injected Clock; a main-thread timer wakes it up, and
// callers that drive a ManualClock call fireIfDue() themselves. Main thread.

#include <functional>

#include <QObject>
#include <QTimer>

namespace quavel {

class Clock;

class Debounce : public QObject {
public:
    Debounce(const Clock& clock, double delaySeconds, std::function<void()> action,
             QObject* parent = nullptr);

    // (Re)starts the delay from now.
    void arm();
    void cancel();
    bool pending() const { return pending_; }

    // Runs the action when it is pending and its delay has passed.
    bool fireIfDue();
    // Runs a pending action at once (for quitting); false when none was pending.
    bool fireNow();

private:
    void startTimer(double seconds);

    const Clock& clock_;
    const double delay_;
    std::function<void()> action_;
    QTimer timer_;
    bool pending_ = false;
    double deadline_ = 0;  // monotonic seconds
};

}  // namespace quavel
