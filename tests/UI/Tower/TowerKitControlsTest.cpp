// The tower kit's controls driven through a scaled canvas: knob, selector
// and fader drags, double clicks, push and repeat keys on fake timers, the
// seek bar, and the power rule. Also renders the kit for review.

#include <gtest/gtest.h>

#include <QPaintEvent>

#include <QGraphicsScene>

#include <memory>

#include "Player/Tower/TowerFakes.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/AmberEQCurve.h"
#include "UI/Tower/AmberSpectrum.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerChassis.h"
#include "UI/Tower/TowerEnvironment.h"
#include "UI/Tower/TowerFader.h"
#include "UI/Tower/TowerGlass.h"
#include "UI/Tower/TowerJack.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerProgress.h"
#include "UI/Tower/TowerRepeatButton.h"
#include "UI/Tower/TowerSelector.h"
#include "UI/Tower/TowerTapeFace.h"
#include "UI/Tower/TowerTransportButton.h"
#include "UI/Tower/TowerVU.h"
#include "UI/Tower/TowerText.h"
#include "TowerCanvasDriver.h"

namespace quavel {
namespace {

// A 400 × 300 design canvas shown at twice its size, so every drag in the
// viewport is halved in design points.
struct Bench {
    // Members are built in this order and destroyed in reverse: the environment takes the timers,
    // the canvas shows the scene, and the pointer drives the canvas. Items added to the scene are
    // deleted with it, before the environment whose address they were given. Tests keep `timers`
    // at hand so they can move time on by themselves.
    std::shared_ptr<test::FakeTowerTimers> timers = std::make_shared<test::FakeTowerTimers>();
    TowerEnvironment env{timers};
    QGraphicsScene scene{0, 0, 400, 300};
    TowerCanvas canvas{&scene, {400, 300}};
    test::CanvasDriver pointer{canvas};

    Bench() {
        // 800/400 and 600/300 both give 2, so the canvas fills exactly. The coordinates passed to
        // the pointer are design points, not viewport pixels.
        canvas.resize(800, 600);
        canvas.show();
    }
};

TEST(TowerControls, KnobDragsFromItsStartValue) {
    Bench b;
    double value = 0.2;
    int writes = 0;
    // The knob holds no value of its own here: it reads through the first function and writes
    // through the second. Counting the writes lets the test tell "wrote the same value again" from
    // "did not write".
    auto* knob = new TowerKnob({[&] { return value; }, [&](double v) { value = v, ++writes; }},
                               {40, 0, 270, true, 150}, &b.env);
    b.scene.addItem(knob);
    knob->setPos(100, 100);
    ASSERT_DOUBLE_EQ(b.canvas.scale(), 2.0);
    // 30 right and 45 up in design points.
    b.pointer.drag({120, 120}, {150, 75});
    // Both directions add up: (30 + 45) / 150 points per full range = 0.5, on top of the starting
    // 0.2.
    EXPECT_NEAR(value, 0.7, 1e-9);
    EXPECT_FALSE(knob->dragging());
    // Past the end stop and back: the overshoot still counts.
    b.pointer.press({120, 120});
    // Each move is measured from the press point and the value held at the press, 0.7, not from
    // the previous move. Adding up clamped moves would instead give 1 − 70/150 ≈ 0.53 at the last
    // position, where 0.9 is expected.
    b.pointer.moveTo({220, 120});  // +100/150 → clamped at 1
    EXPECT_DOUBLE_EQ(value, 1.0);
    b.pointer.moveTo({180, 120});  // +60/150 from 0.7 → 1 still
    EXPECT_DOUBLE_EQ(value, 1.0);
    b.pointer.moveTo({150, 120});  // +30/150 → 0.9
    EXPECT_NEAR(value, 0.9, 1e-9);
    b.pointer.release({150, 120});
    // A click on a value that needs no change writes nothing.
    writes = 0;
    // The value rests near 0.9, well outside the centre detent, so a press without travel works
    // out to the value already there.
    b.pointer.click({120, 120});
    EXPECT_EQ(writes, 0);
    // Double click returns to the centre.
    b.pointer.doubleClick({120, 120});
    EXPECT_DOUBLE_EQ(value, 0.5);
}

TEST(TowerControls, PoweredOffControlsIgnoreEverything) {
    Bench b;
    double knobValue = 0.3, faderValue = 4;
    int index = 0;
    int actions = 0;
    auto* knob = new TowerKnob({[&] { return knobValue; }, [&](double v) { knobValue = v; }}, {40, 0, 270, true, 150},
                               &b.env);
    knob->setPos(20, 20);
    auto* fader = new TowerFader({[&] { return faderValue; }, [&](double v) { faderValue = v; }}, 12, 180, &b.env);
    fader->setPos(100, 20);
    auto* selector = new TowerSelector({"A", "B", "C"}, {[&] { return index; }, [&](int i) { index = i; }}, 40, 120,
                                       8, &b.env);
    selector->setPos(200, 20);
    TowerButton::Spec spec;
    spec.width = 40;
    spec.height = 24;
    // The lambdas capture the locals by reference, so the counters and values must stay alive for
    // as long as the pointer can reach the controls.
    spec.action = [&] { ++actions; };
    auto* key = new TowerButton(spec, &b.env);
    key->setPos(20, 240);
    // The casts give the braced list a single element type, without which the loop would not
    // compile. From addItem on, the scene owns the items.
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(knob), static_cast<QGraphicsItem*>(fader),
                                static_cast<QGraphicsItem*>(selector), static_cast<QGraphicsItem*>(key)})
        b.scene.addItem(item);

    // Power goes off before the first gesture, so no drag or press is already under way. The
    // gestures then cover drags, double clicks and plain clicks on the four controls.
    b.env.setPowered(false);
    b.pointer.drag({40, 40}, {90, 0});
    b.pointer.doubleClick({40, 40});
    b.pointer.drag({113, 100}, {113, 40});
    b.pointer.doubleClick({113, 100});
    b.pointer.click(selector->pos() + selector->labels()[2]->pos());
    b.pointer.drag(selector->pos() + QPointF(68, 42), selector->pos() + QPointF(200, 42));
    b.pointer.click({40, 250});
    EXPECT_DOUBLE_EQ(knobValue, 0.3);
    EXPECT_DOUBLE_EQ(faderValue, 4);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(knob->dragging());

    // The same label and key clicks now take effect. This proves that those two positions really
    // hit their targets, so the unchanged index and action count above come from the power rule
    // and not from clicking beside them.
    b.env.setPowered(true);
    b.pointer.click(selector->pos() + selector->labels()[2]->pos());
    EXPECT_EQ(index, 2);
    EXPECT_EQ(selector->labels()[2]->weight(), QFont::Black);
    b.pointer.click({40, 250});
    EXPECT_EQ(actions, 1);
}

TEST(TowerControls, SelectorStepsByDrag) {
    Bench b;
    int index = 0;
    auto* selector = new TowerSelector({"A", "B", "C", "D", "E"}, {[&] { return index; }, [&](int i) { index = i; }},
                                       40, 120, 8, &b.env);
    b.scene.addItem(selector);
    // 34 × 5 points of drag cover the whole range: one step is 42.5.
    const QPointF knob = QPointF(68, 42);
    // 44 / 170 ≈ 0.26 of the range, and 0.26 × 4 rounds to index 1. The selector sits at the
    // scene's origin, so its local points are scene points too.
    b.pointer.drag(knob, knob + QPointF(44, 0));
    EXPECT_EQ(index, 1);
    // This drag starts from index 1, which is 0.25 of the range: 0.25 − 90/170 falls below zero
    // and is held at the first entry.
    b.pointer.drag(knob, knob + QPointF(0, 90));  // down lowers, clamped at the first
    EXPECT_EQ(index, 0);
    // Right and up add to 600 points, far more than the 170 of the full range, so the index stops
    // at the last entry. The end point lies outside the scene; the pressed item still gets the
    // moves because it holds the mouse grab.
    b.pointer.drag(knob, knob + QPointF(300, -300));
    EXPECT_EQ(index, 4);
}

TEST(TowerControls, FaderFollowsThePointerInHalfDecibels) {
    Bench b;
    double value = 0;
    auto* fader = new TowerFader({[&] { return value; }, [&](double v) { value = v; }}, 12, 180, &b.env);
    fader->setPos(50, 50);
    b.scene.addItem(fader);
    // At 0 dB the cap's top is 80 points down the fader (half of the 160 points of travel), and 10
    // more reach its middle. The leading 50 is the fader's own position.
    const QPointF cap(63, 50 + 80 + 10);
    b.pointer.drag(cap, cap + QPointF(30, -80));  // sideways does not count
    EXPECT_DOUBLE_EQ(value, 12);
    // The cap has moved up 80 points, so the next drag starts there. 160 points span 24 dB, or
    // 0.15 dB a point: 40 points down take 6 dB off the 12.
    b.pointer.drag(cap - QPointF(0, 80), cap - QPointF(0, 80) + QPointF(0, 40));
    EXPECT_DOUBLE_EQ(value, 6);
    b.pointer.doubleClick({63, 100});
    EXPECT_DOUBLE_EQ(value, 0);
    value = -0.5;  // a preset can set it
    // Even a click without movement goes through the drag rule, whose centre detent pulls −0.5 to
    // 0. A value set from outside may therefore rest inside the detent until the fader is touched.
    b.pointer.click({63, 100});
    EXPECT_DOUBLE_EQ(value, 0);
}

TEST(TowerControls, ButtonClickLongPressAndPower) {
    Bench b;
    int clicks = 0, longs = 0;
    TowerButton::Spec spec;
    spec.width = 28;
    spec.height = 20;
    spec.action = [&] { ++clicks; };
    spec.longPress = [&] { ++longs; };
    spec.lamp = true;
    spec.lampColor = Alu::amber();
    auto* key = new TowerButton(spec, &b.env);
    key->setPos(100, 100);
    b.scene.addItem(key);
    const QPointF at(110, 110);

    b.pointer.press(at);
    EXPECT_TRUE(key->pressed());
    // The hold time lies above 0.5 s and no later than 0.7 s: this advance fires the long press,
    // while the 0.5 s hold further down still ends as a click.
    b.timers->advance(0.7);
    EXPECT_EQ(longs, 1);
    b.pointer.release(at);
    EXPECT_EQ(clicks, 0);  // the long press replaced the click

    b.pointer.press(at);
    b.timers->advance(0.5);
    b.pointer.release(at);
    EXPECT_EQ(clicks, 1);

    // The key spans x = 100 to 128. This release at 140 cancels the click, while the next one at
    // 130 still counts although it is two points past the edge, so a small slip off the key is
    // forgiven.
    b.pointer.drag(at, at + QPointF(30, 0));  // 30 sideways on a 28-wide key
    EXPECT_EQ(clicks, 1);
    b.pointer.drag(at, at + QPointF(20, 0));
    EXPECT_EQ(clicks, 2);

    EXPECT_TRUE(key->lampLit());
    b.env.setPowered(false);
    EXPECT_FALSE(key->lampLit());
    // A press while off must not start the hold timer either: one second would be enough for a
    // long press, and the release that follows must not count as a click.
    b.pointer.press(at);
    EXPECT_FALSE(key->pressed());
    b.timers->advance(1);
    b.pointer.release(at);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(longs, 1);
}

TEST(TowerControls, AKeyThatIgnoresPowerWorksWhileOffButNeverLongPresses) {
    Bench b;
    int clicks = 0, longs = 0;
    TowerButton::Spec spec;
    spec.symbol = "power";
    spec.width = 48;
    spec.height = 30;
    // The exemption covers the press and the click but not the long press. Since no long press
    // fires in the two seconds, nothing replaces the click, and the release still delivers it.
    spec.ignorePower = true;
    spec.action = [&] { ++clicks; };
    spec.longPress = [&] { ++longs; };
    auto* key = new TowerButton(spec, &b.env);
    b.scene.addItem(key);
    b.env.setPowered(false);
    b.pointer.press({10, 10});
    EXPECT_TRUE(key->pressed());
    b.timers->advance(2);
    b.pointer.release({10, 10});
    EXPECT_EQ(longs, 0);
    EXPECT_EQ(clicks, 1);
}

TEST(TowerControls, RepeatKeyStepsWhileHeldAndStopsWhenLost) {
    Bench b;
    int steps = 0;
    auto* key = new TowerRepeatButton("forward.fill", "FF", 40, 26, [&] { ++steps; }, &b.env);
    key->setPos(100, 100);
    b.scene.addItem(key);
    const QPointF at(110, 110);
    b.pointer.press(at);
    // The first step comes with the press itself, then one every 0.18 s: 1 + floor(1.0 / 0.18) =
    // 6. The second advance, after the release, shows that the timer has stopped.
    b.timers->advance(1.0);
    b.pointer.release(at);
    EXPECT_EQ(steps, 6);  // 0, 0.18, 0.36, 0.54, 0.72, 0.90
    b.timers->advance(1.0);
    EXPECT_EQ(steps, 6);

    steps = 0;
    // No fake time passes here, so the single step is the one made by the press; the release adds
    // none.
    b.pointer.click(at);
    EXPECT_EQ(steps, 1);

    // Switching off stops a running repeat even without a release.
    steps = 0;
    b.pointer.press(at);
    b.timers->advance(0.2);
    // By now the steps at 0 and 0.18 s have run, hence the expected 2. The release is sent
    // afterwards so that the next press starts from a clean pointer state.
    b.env.setPowered(false);
    b.timers->advance(1.0);
    EXPECT_EQ(steps, 2);
    b.pointer.release(at);

    // Off: nothing at all.
    steps = 0;
    b.pointer.press(at);
    b.timers->advance(1.0);
    b.pointer.release(at);
    EXPECT_EQ(steps, 0);

    // Hidden while held: stops.
    b.env.setPowered(true);
    b.pointer.press(at);
    // No release follows, so hiding the key must itself end the repeat and clear the pressed
    // state. The one step counted is the one made by the press.
    key->hide();
    b.timers->advance(1.0);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(key->pressed());
}

TEST(TowerControls, ProgressSeeksWhereReleased) {
    Bench b;
    std::vector<double> seeks;
    // The bar starts at x = 100 and is 200 wide, so a release at x seeks to (x − 100) / 200,
    // clamped: 200 gives 0.5, and 390 gives 1.45, held at 1.
    auto* bar = new TowerProgress(200, [&](double f) { seeks.push_back(f); });
    bar->setPos(100, 100);
    b.scene.addItem(bar);
    b.pointer.press({150, 106});
    b.pointer.moveTo({200, 106});
    EXPECT_TRUE(seeks.empty());  // nothing while moving
    b.pointer.release({200, 106});
    b.pointer.click({100, 106});
    b.pointer.drag({250, 106}, {390, 106});
    ASSERT_EQ(seeks.size(), 3u);
    EXPECT_NEAR(seeks[0], 0.5, 1e-9);
    EXPECT_NEAR(seeks[1], 0.0, 1e-9);
    EXPECT_NEAR(seeks[2], 1.0, 1e-9);
}

// The seek bar follows the play position a device pixel at a time.
TEST(TowerControls, ProgressRepaintsOnlyAPixelOfMovement) {
    Bench b;
    auto* bar = new TowerProgress(200, {});
    bar->setPos(100, 100);
    b.scene.addItem(bar);
    bar->setFraction(0.5);
    // Paints still pending from showing the canvas and setting 0.5 are worked off before recording
    // starts; otherwise they would be counted as repaints caused by the small movement.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    std::vector<QRect> painted;
    struct Record : QObject {
        std::vector<QRect>& out;
        explicit Record(std::vector<QRect>& out) : out(out) {}
        bool eventFilter(QObject*, QEvent* e) override {
            // Only the bounds of the painted region are noted. Returning false lets the viewport
            // go on to paint as usual.
            if (e->type() == QEvent::Paint) out.push_back(static_cast<QPaintEvent*>(e)->region().boundingRect());
            return false;
        }
    } record(painted);
    b.canvas.viewport()->installEventFilter(&record);
    // 0.4 of a device pixel at twice the design size: nothing to show.
    bar->setFraction(0.501);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(painted.empty());
    // Four device pixels on from what was shown.
    bar->setFraction(0.51);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // The filter comes off before the ASSERT below, which leaves the test at once when it fails.
    b.canvas.viewport()->removeEventFilter(&record);
    ASSERT_EQ(painted.size(), 1u);
    // The bar's end moves from device pixel 400 to 404, and 0.505 maps to 402, midway between
    // them. The single repaint must cover that point.
    const QPoint end = b.canvas.mapFromScene(QPointF(100 + 0.505 * 200, 106));
    EXPECT_TRUE(painted[0].contains(end));
}

TEST(TowerControls, GlassHidesItsContentWhileOff) {
    TowerEnvironment env;
    TowerGlass glass({200, 80}, 6, &env);
    // The text is a child of the glass's content, so hiding the content hides the text as well,
    // while the glass itself stays visible.
    auto* text = new Silk("READY", 9, Alu::amber(), glass.content());
    text->setPos(100, 40);
    EXPECT_TRUE(text->isVisible());
    env.setPowered(false);
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(glass.isVisible());
    env.setPowered(true);
    EXPECT_TRUE(text->isVisible());
}

// The kit on a chassis, lit and switched off, for review.
TEST(TowerControls, KitScreenshots) {
    for (bool on : {true, false}) {
        auto timers = std::make_shared<test::FakeTowerTimers>();
        TowerEnvironment env(timers);
        // Power is set before any control exists, so the dark picture also shows that controls
        // built while the tower is off start out dark.
        env.setPowered(on);
        QGraphicsScene scene(0, 0, 1040, 700);
        // Only the chassis goes into the scene directly; controls given it as parent are drawn,
        // placed and deleted with it, and their positions are relative to it.
        auto* chassis = new TowerChassis(330);
        chassis->setPos(20, 20);
        scene.addItem(chassis);
        double knob = 0.62, fader = 6, fader2 = -4.5;
        int input = 6;
        auto* k1 = new TowerKnob({[&] { return knob; }, [&](double v) { knob = v; }}, {58, 0, 270, true, 150}, &env,
                                 chassis);
        k1->setPos(30, 40);
        auto* sel = new TowerSelector({"PHONO", "CD", "TUNER", "TAPE", "AUX", "DAC", "NETWORK"},
                                      {[&] { return input; }, [&](int i) { input = i; }}, 70, 270, 7, &env, chassis);
        sel->setPos(110, 10);
        auto* f1 = new TowerFader({[&] { return fader; }, [&](double v) { fader = v; }}, 12, 180, &env, chassis);
        f1->setPos(300, 30);
        auto* f2 = new TowerFader({[&] { return fader2; }, [&](double v) { fader2 = v; }}, 12, 180, &env, chassis);
        f2->setPos(340, 30);
        TowerButton::Spec power;
        power.symbol = "power";
        power.label = "POWER";
        power.width = 48;
        power.height = 30;
        power.ignorePower = true;
        auto* p1 = new TowerButton(power, &env, chassis);
        p1->setPos(30, 140);
        TowerButton::Spec eq;
        eq.text = "EQ";
        eq.label = "EQ";
        eq.width = 36;
        eq.height = 22;
        eq.lamp = true;
        eq.lampColor = Alu::amber();
        auto* p2 = new TowerButton(eq, &env, chassis);
        p2->setPos(100, 140);
        auto* tb = new TowerTransportButton(TowerTransportButton::Kind::toggle, std::nullopt, "PLAY", [] {}, &env, chassis);
        tb->refresh(TowerOwner::other, true, false);
        tb->setPos(160, 140);
        auto* rw = new TowerRepeatButton("backward.fill", "REW", 40, 26, [] {}, &env, chassis);
        rw->setPos(220, 140);
        auto* lamp = new TowerLamp(Alu::rgb(0.4, 1.0, 0.5), 6, &env, chassis);
        lamp->setOn(true);
        lamp->setPos(40, 220);
        auto* red = new TowerLamp(Alu::rgb(1.0, 0.2, 0.15), 6, &env, chassis);
        red->setOn(false);
        red->setPos(60, 220);
        auto* jack = new TowerJack(22, chassis);
        jack->setPos(90, 212);
        auto* glass = new TowerGlass({560, 150}, 6, &env, chassis);
        glass->setPos(410, 20);
        auto* spectrum = new AmberSpectrum({540, 130}, 22, true, true, glass->content());
        spectrum->setPos(10, 10);
        std::vector<double> levels, peaks;
        for (int i = 0; i < 31; ++i) {
            // The squared sine keeps the levels between 0.35 and 0.90. Each peak sits 0.08 above
            // the level just added, so the level has to be pushed first.
            levels.push_back(0.35 + 0.55 * std::sin(i * 0.35) * std::sin(i * 0.35));
            peaks.push_back(std::min(1.0, levels.back() + 0.08));
        }
        spectrum->setLevels(levels, peaks);
        auto* curveGlass = new TowerGlass({560, 140}, 6, &env, chassis);
        curveGlass->setPos(410, 180);
        auto* curve = new AmberEQCurve({560, 140}, curveGlass->content());
        TowerTone tone;
        // The two channels get different gains for the ten bands, so the curves for left and right
        // do not coincide.
        tone.left = {4, 3, 1, 0, -1, -2, 0, 2, 4, 5};
        tone.right = {3, 2, 1, 0, -1, -1, 0, 1, 3, 4};
        tone.bass = 2;
        curve->setTone(tone);
        auto* progressGlass = new TowerGlass({300, 40}, 5, &env, chassis);
        progressGlass->setPos(30, 270);
        auto* progress = new TowerProgress(260, {}, progressGlass->content());
        progress->setPos(20, 14);
        progress->setFraction(0.42);
        auto* tape = new TowerTapeFace;
        tape->setPos(20, 380);
        tape->setInputs({"Miles Davis", "So What · a very long title that will not fit on the label", 33, -20, 0.3, true});
        scene.addItem(tape);
        // This face never gets any inputs, so it shows the state without a tape beside the filled
        // one.
        auto* empty = new TowerTapeFace;
        empty->setPos(380, 380);
        scene.addItem(empty);
        auto* vu = new TowerVU(nullptr, 0, VUTheme::amber, "VU", {240, 137});
        vu->setPos(740, 390);
        scene.addItem(vu);
        // Each power state has its own file name, so the second pass does not overwrite the first.
        // The test checks only that a path comes back; how the picture looks is left to the eye.
        const QString path =
            test::renderScene(scene, {1040, 700}, 1.5, Alu::rgb(0.13, 0.11, 0.09), on ? "tower_kit_lit" : "tower_kit_off");
        EXPECT_FALSE(path.isEmpty());
    }
}


}  // namespace
}  // namespace quavel
