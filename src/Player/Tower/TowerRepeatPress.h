#pragma once
// What a tower repeat key does with a press: its step at once, then every
// 0.18 s while held. Off, a press does nothing; a release always stops.

#include <functional>
#include <memory>

#include "Player/Tower/TowerTimers.h"

namespace quavel {

class TowerRepeatPress {
public:
    static constexpr double kRepeatSeconds = 0.18;

    TowerRepeatPress(std::shared_ptr<TowerTimers> timers, std::function<bool()> powered, std::function<void()> step);

    void down();
    void up();
    bool pressed() const { return pressed_; }
    // The step running is a repeat of the press's first one.
    bool repeating() const { return repeating_; }

private:
    void scheduleTick(int press);

    std::shared_ptr<TowerTimers> timers_;
    std::function<bool()> powered_;
    std::function<void()> step_;
    bool pressed_ = false;
    bool repeating_ = false;
    // Bumped by every press and release, so the ticks of an ended press stop.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace quavel
