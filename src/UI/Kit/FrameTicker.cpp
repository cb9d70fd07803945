#include "UI/Kit/FrameTicker.h"

#include <QPointer>

#include "Platform/Clock.h"
#include "UI/Kit/FrameClock.h"

namespace quavel {

FrameTicker::FrameTicker(FrameClock* clock, QObject* parent)
    : QObject(parent), clock_(clock ? *clock : FrameClock::shared()), time_(clock_.clock().monotonic()) {}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::start() {
    if (token_) return;
    QPointer<FrameTicker> self(this);
    token_ = clock_.add([self](double, double now) {
        if (!self) return;
        self->time_ = now;
        emit self->timeChanged(now);
    });
}

void FrameTicker::stop() {
    if (!token_) return;
    clock_.remove(*token_);
    token_.reset();
}

}  // namespace quavel
