/*
 * Keeps one deadline that arm() moves, with a single-shot timer that only prompts a look at the
 * clock. The clock decides whether the action is due.
 */
#include "Platform/Debounce.h"

#include <algorithm>
#include <cmath>

#include "Platform/Clock.h"

namespace quavel {

Debounce::Debounce(const Clock& clock, double delaySeconds, std::function<void()> action,
                   QObject* parent)
    : QObject(parent), clock_(clock), delay_(delaySeconds), action_(std::move(action)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (!pending_ || fireIfDue()) return;
        // Woken early (a clock that is not the system's): look again later.
        startTimer(deadline_ - clock_.monotonic());
    });
}

void Debounce::arm() {
    const double now = clock_.monotonic();
    if (!pending_) latest_ = now + maxWait_;
    pending_ = true;
    deadline_ = now + delay_;
    // With a delay of 1 and a maximum wait of 5, arming at 0 and again at 4.5 gives 5, not 5.5.
    if (maxWait_ > 0) deadline_ = std::min(deadline_, latest_);
    startTimer(deadline_ - now);
}

void Debounce::cancel() {
    pending_ = false;
    timer_.stop();
}

bool Debounce::fireIfDue() {
    if (!pending_ || clock_.monotonic() < deadline_) return false;
    return fireNow();
}

bool Debounce::fireNow() {
    if (!pending_) return false;
    // Cleared before the action runs, so an action that calls arm() keeps its new deadline.
    cancel();
    action_();
    return true;
}

void Debounce::startTimer(double seconds) {
    // Rounded up so as not to wake before the deadline: 0.0004 s becomes 1 ms. Longer waits are
    // cut to an hour, and the timeout handler then starts another.
    const double ms = std::clamp(std::ceil(seconds * 1000.0), 1.0, 3600.0 * 1000.0);
    timer_.start(int(ms));
}

}  // namespace quavel
