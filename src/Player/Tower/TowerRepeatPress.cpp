/*
 * Runs a step when a key goes down and repeats it until release, through one-shot timers that each
 * schedule the next. A shared generation number ties a tick to its press.
 */
#include "Player/Tower/TowerRepeatPress.h"

namespace quavel {

TowerRepeatPress::TowerRepeatPress(std::shared_ptr<TowerTimers> timers, std::function<bool()> powered,
                                   std::function<void()> step)
    : timers_(std::move(timers)), powered_(std::move(powered)), step_(std::move(step)) {}

void TowerRepeatPress::down() {
    if (pressed_ || !powered_()) return;
    pressed_ = true;
    repeating_ = false;
    step_();
    scheduleTick(++*generation_);
}

void TowerRepeatPress::up() {
    pressed_ = false;
    ++*generation_;
}

void TowerRepeatPress::scheduleTick(int press) {
    // A tick looks at neither power nor the press: only a release stops it.
    timers_->after(kRepeatSeconds, [this, weak = std::weak_ptr<int>(generation_), press] {
        const auto generation = weak.lock();
        // Press, release and press again within 0.18 s: the first tick carries 1 but the counter
        // is at 3, so it ends there.
        if (!generation || *generation != press) return;
        repeating_ = true;
        step_();
        scheduleTick(press);
    });
}

}  // namespace quavel
