#pragma once
// Runs an action once a delay has passed since the last call to arm(), or,
// with a maximum wait, at the latest that long after the first arm() of a
// burst, so that a stream of changes cannot put a save off for ever. The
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

    // Saves run at least this often while changes keep coming.
    static constexpr double kSaveMaxWait = 5.0;

    // Bounds how long arm() can put the action off (0: no bound).
    void setMaxWait(double seconds) { maxWait_ = seconds; }

    // (Re)starts the delay from now, but not past the maximum wait.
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
    double maxWait_ = 0;
    std::function<void()> action_;
    QTimer timer_;
    bool pending_ = false;
    double deadline_ = 0;  // monotonic seconds
    double latest_ = 0;    // the maximum wait's deadline for the pending burst
};

}  // namespace quavel
