/*
 * Checks how tower buttons turn pointer events into actions over time. A button press ends in a
 * click, a long press or nothing, depending on how long it is held, where the pointer goes and
 * whether power is on. A repeat key steps at once and then keeps stepping until release. Both run
 * on virtual timers; the last test uses the real event loop instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <string>
#include <vector>

#include "Player/Tower/TowerButtonPress.h"
#include "Player/Tower/TowerRepeatPress.h"
#include "TowerFakes.h"

namespace quavel {
namespace {

TEST(TowerButtonPress, ClickLongPressAndPowerTable) {
    struct Case {
        const char* name;
        bool powered;
        bool ignorePower;
        bool hasLong;
        double hold;      // seconds between down and up
        double dx, dy;    // where the pointer moved and came up
        std::string ran;  // "click", "long" or ""
    } cases[] = {
        {"short press", true, false, true, 0.5, 0, 0, "click"},
        {"held 0.7 s: long press only", true, false, true, 0.7, 0, 0, "long"},
        {"no long action, held 2 s", true, false, false, 2.0, 0, 0, "click"},
        {"moved past the slop: no long press", true, false, true, 1.0, 11, 0, "click"},
        {"released a button width away", true, false, true, 0.2, 42, 0, ""},
        {"released just inside", true, false, true, 0.2, -41.9, 21.9, "click"},
        {"off", false, false, true, 1.0, 0, 0, ""},
        {"off, ignoring power: click", false, true, false, 0.2, 0, 0, "click"},
        {"off, ignoring power: no long press", false, true, true, 1.0, 0, 0, "click"},
    };
    for (const auto& c : cases) {
        auto timers = std::make_shared<test::FakeTowerTimers>();
        std::string ran;
        // The first two numbers set how far from the press a release may land: 42 sideways is
        // already outside, while 41.9 with 21.9 vertically still clicks.
        TowerButtonPress::Config config{42, 22, c.ignorePower, [&] { return c.powered; }, [&] { ran += "click"; }, {}};
        if (c.hasLong) config.longPress = [&] { ran += "long"; };
        TowerButtonPress press(timers, config);
        press.down();
        EXPECT_EQ(press.pressed(), c.powered || c.ignorePower) << c.name;
        // The move comes before the time advances, because it has to rule out the long press
        // before its 0.7 s are up.
        press.move(c.dx, c.dy);
        timers->advance(c.hold);
        press.up(c.dx, c.dy);
        EXPECT_EQ(ran, c.ran) << c.name;
        EXPECT_FALSE(press.pressed());
        // Lets a long-press timer left over from a short hold come due. After a release at 0.5 s
        // it fires 0.2 s later and must add nothing.
        timers->advance(1);
        EXPECT_EQ(ran, c.ran) << c.name << " (after release)";
    }
}

TEST(TowerButtonPress, TheLongPressRunsWhileStillHeld) {
    auto timers = std::make_shared<test::FakeTowerTimers>();
    int longs = 0;
    TowerButtonPress press(timers, {42, 22, false, [] { return true; }, [] {}, [&] { ++longs; }});
    press.down();
    timers->advance(0.69);
    EXPECT_EQ(longs, 0);
    timers->advance(0.01);
    EXPECT_EQ(longs, 1);
    timers->advance(3);
    EXPECT_EQ(longs, 1);
}

TEST(TowerRepeatPress, StepsAtOnceThenEvery180msUntilReleased) {
    auto timers = std::make_shared<test::FakeTowerTimers>();
    bool powered = true;
    int steps = 0;
    TowerRepeatPress key(timers, [&] { return powered; }, [&] { ++steps; });
    key.down();
    EXPECT_EQ(steps, 1);
    timers->advance(0.17);
    EXPECT_EQ(steps, 1);
    timers->advance(0.01);
    EXPECT_EQ(steps, 2);
    powered = false;  // ticks do not look at power
    // Two intervals of 0.18 s, so the count goes from 2 to 4 although power is now off; power is
    // checked only when the key goes down.
    timers->advance(0.36);
    EXPECT_EQ(steps, 4);
    key.up();  // a release stops, whatever the power
    timers->advance(1);
    EXPECT_EQ(steps, 4);
    key.down();  // off: nothing
    timers->advance(1);
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(key.pressed());
}

TEST(TowerRepeatPress, ATickAfterTheKeyIsGoneDoesNothing) {
    auto timers = std::make_shared<test::FakeTowerTimers>();
    int steps = 0;
    auto key = std::make_unique<TowerRepeatPress>(timers, [] { return true; }, [&] { ++steps; });
    key->down();
    // The key is destroyed while held, with a tick still queued, so only the immediate step may
    // count.
    key.reset();
    timers->advance(1);
    EXPECT_EQ(steps, 1);
}

TEST(TowerTimers, TheEventLoopTimersFireInOrder) {
    std::vector<int> fired;
    auto timers = TowerTimers::qt();
    timers->after(0.002, [&] { fired.push_back(2); });
    // Scheduled second but due first, so the result shows ordering by delay and not by call.
    timers->after(0.0, [&] { fired.push_back(1); });
    // Limits the wait to five seconds, so a timer that never fires fails the check below instead
    // of hanging the run.
    QElapsedTimer waited;
    waited.start();
    while (fired.size() < 2 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quavel
