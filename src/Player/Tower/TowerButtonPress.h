#pragma once
// What a tower push button does with a press, without the drawing: a click
// on release near where it went down, or a long-press action after 0.7 s
// held still, which then replaces the click. Off, the tower ignores presses
// unless the button is marked to ignore power; a long press needs power.

#include <functional>
#include <memory>

#include "Player/Tower/TowerTimers.h"

namespace quavel {

class TowerButtonPress {
public:
    static constexpr double kLongPressSeconds = 0.7;
    static constexpr double kLongPressSlop = 10;  // points the pointer may move while held

    struct Config {
        double width = 0;  // the click counts while the pointer ends less than this far across
        double height = 0;
        bool ignorePower = false;
        std::function<bool()> powered;  // asked at each step, since power can change mid-press
        std::function<void()> action;
        std::function<void()> longPress;  // none: no long press
    };

    TowerButtonPress(std::shared_ptr<TowerTimers> timers, Config config);
    ~TowerButtonPress();

    // The pointer went down, moved by (dx, dy) from where it went down, or came up there.
    void down();
    void move(double dx, double dy);
    void up(double dx, double dy);

    bool pressed() const { return pressed_; }

private:
    std::shared_ptr<TowerTimers> timers_;
    Config config_;
    bool pressed_ = false;
    bool longFired_ = false;
    // Bumped by every press and release, so a stale long-press timer does nothing.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace quavel
