/*
 * Tells a click from a long press by giving each press a number: the timer started in down() acts
 * only while that number is current, and a long press that fired makes up() skip the click.
 */
#include "Player/Tower/TowerButtonPress.h"

#include <cmath>

namespace quavel {

TowerButtonPress::TowerButtonPress(std::shared_ptr<TowerTimers> timers, Config config)
    : timers_(std::move(timers)), config_(std::move(config)) {}

TowerButtonPress::~TowerButtonPress() = default;

void TowerButtonPress::down() {
    if (pressed_) return;
    const int press = ++*generation_;
    timers_->after(kLongPressSeconds, [this, weak = std::weak_ptr<int>(generation_), press] {
        const auto generation = weak.lock();
        // The lock fails once the button is destroyed; the captured this is a raw pointer, so this
        // check must come before any member is used.
        if (!generation || *generation != press) return;  // released, moved away or gone
        if (config_.powered() && config_.longPress) {
            longFired_ = true;
            config_.longPress();
        }
    });
    if (!config_.powered() && !config_.ignorePower) return;
    pressed_ = true;
}

void TowerButtonPress::move(double dx, double dy) {
    // Only the long press is lost, as pressed_ stays set: (6, 8) is exactly 10 and still counts as
    // held, (8, 8) does not, yet up() may still click.
    if (std::hypot(dx, dy) > kLongPressSlop) ++*generation_;
}

void TowerButtonPress::up(double dx, double dy) {
    ++*generation_;
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (longFired_) {
        longFired_ = false;
        return;
    }
    if (wasPressed && (config_.powered() || config_.ignorePower) && std::fabs(dx) < config_.width &&
        std::fabs(dy) < config_.height)
        config_.action();
}

}  // namespace quavel
