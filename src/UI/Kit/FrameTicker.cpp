/*
 * Turns two flags, started and resting, into at most one registration with the frame clock. The
 * public switches set a flag and call follow(), which adds or removes the handler when the wanted
 * state differs from what the held token says.
 */
#include "UI/Kit/FrameTicker.h"

#include <QPointer>

#include "Platform/Clock.h"
#include "UI/Kit/FrameClock.h"

namespace quavel {

FrameTicker::FrameTicker(FrameClock* clock, QObject* parent)
    : QObject(parent), clock_(clock ? *clock : FrameClock::shared()), time_(clock_.clock().monotonic()) {}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::start() {
    started_ = true;
    follow();
}

void FrameTicker::stop() {
    started_ = false;
    follow();
}

void FrameTicker::rest() {
    resting_ = true;
    follow();
}

void FrameTicker::wake() {
    resting_ = false;
    follow();
}

void FrameTicker::follow() {
    const bool run = started_ && !resting_;
    if (run == token_.has_value()) return;
    if (!run) {
        clock_.remove(*token_);
        token_.reset();
        return;
    }
    QPointer<FrameTicker> self(this);
    token_ = clock_.add([self](double dt, double now) {
        if (!self) return;
        self->time_ = now;
        emit self->timeChanged(now);
        // A slot of timeChanged may delete the ticker, so the pointer is tested again before the
        // second signal.
        if (self) emit self->stepped(dt);
    });
}

}  // namespace quavel
