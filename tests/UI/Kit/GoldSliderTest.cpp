// The gold slider: its geometry (fraction, knob position, value under the
// pointer) and a drag with the mouse: a value on every movement, one end
// with the final value, and a click without movement. The volume slider
// handles the pointer and the wheel as the desktop's sliders do.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "Player/VolumeState.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/Kit/SliderGeometry.h"
#include "UI/Kit/VolumeSlider.h"
#include "support/Screenshot.h"
#include "support/Wheel.h"

namespace quavel {
namespace {

TEST(SliderGeometry, FractionKnobAndValueAtTheEdges) {
    struct Case {
        SliderGeometry g;
        double value, fraction, knobX;
    };
    const Case cases[] = {
        {{118, 18, 0, 1}, 0.5, 0.5, 59},
        {{118, 18, 0, 1}, -3, 0, 9},               // outside: the nearer end
        {{118, 18, 0, 1}, 7, 1, 109},
        {{118, 18, 0, 1}, std::nan(""), 0, 9},
        {{118, 18, 2, 2}, 2.001, 1, 109},          // an empty range divides by 0.0001
        {{118, 18, 2, 2}, 2, 0, 9},
        {{10, 18, 0, 1}, 1, 1, 10},                // narrower than its knob: usable width 1
        {{218, 18, 0, 200}, 50, 0.25, 59},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.g.fraction(c.value), c.fraction) << c.value;
        EXPECT_DOUBLE_EQ(c.g.knobX(c.value), c.knobX) << c.value;
    }
    const SliderGeometry g{118, 18, 0, 200};
    EXPECT_DOUBLE_EQ(g.valueAt(9), 0);
    EXPECT_DOUBLE_EQ(g.valueAt(59), 100);
    EXPECT_DOUBLE_EQ(g.valueAt(-40), 0);
    EXPECT_DOUBLE_EQ(g.valueAt(500), 200);
    EXPECT_DOUBLE_EQ((SliderGeometry{118, 18, 2, 2}.valueAt(80)), 2);
    EXPECT_DOUBLE_EQ((SliderGeometry{100, 12, 0, 1}.height()), 20);
    EXPECT_DOUBLE_EQ((SliderGeometry{100, 26, 0, 1}.height()), 26);
}

TEST(GoldSlider, DragWritesEveryMoveAndEndsOnceWithTheFinalValue) {
    GoldSlider slider(0, 100, 18, 4);
    slider.resize(118, 20);
    slider.setValue(10);
    QSignalSpy moved(&slider, &GoldSlider::valueChanged);
    QSignalSpy ended(&slider, &GoldSlider::dragEnded);

    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(34, 10));
    EXPECT_TRUE(slider.dragging());
    QTest::mouseMove(&slider, QPoint(59, 10));
    QTest::mouseMove(&slider, QPoint(84, 10));
    EXPECT_EQ(ended.count(), 0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(84, 10));
    EXPECT_FALSE(slider.dragging());
    ASSERT_EQ(moved.count(), 3);
    EXPECT_DOUBLE_EQ(moved.at(0).at(0).toDouble(), 25);
    EXPECT_DOUBLE_EQ(moved.at(1).at(0).toDouble(), 50);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_DOUBLE_EQ(ended.at(0).at(0).toDouble(), 75);

    // A click without movement sets the value under the pointer, then ends.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_DOUBLE_EQ(slider.value(), 100);
    EXPECT_EQ(ended.count(), 2);

    // Setting the value from outside is silent.
    slider.setValue(40);
    EXPECT_EQ(moved.count(), 4);
    test::saveScreenshot(slider, "gold-slider");
}

// A click beside the knob moves a page towards the pointer instead of jumping
// there; the knob drags from where it was held and stops at exactly 100 %;
// each wheel notch is one whole percent.
TEST(VolumeSlider, ClicksPageTheKnobDragsFromWhereItWasHeldAndTheWheelStepsOnePercent) {
    VolumeState volume(1.0);
    QWidget window;
    window.resize(200, 40);
    auto* slider = new VolumeSlider(volume, 12, 3, &window);
    slider->setGeometry(0, 10, 112, 20);  // the knob's centre at 6 + 100 × volume
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto at = [](double percent) { return QPoint(int(std::lround(6 + percent)), 10); };

    QTest::mouseClick(slider, Qt::LeftButton, {}, at(41));
    EXPECT_DOUBLE_EQ(volume.volume(), 0.9);
    QTest::mouseClick(slider, Qt::LeftButton, {}, at(100));  // the end of the track
    EXPECT_EQ(volume.volume(), 1.0);

    // Held 3 px right of its centre, the knob follows the pointer's movement.
    QTest::mousePress(slider, Qt::LeftButton, {}, at(103));
    EXPECT_EQ(volume.volume(), 1.0);
    QTest::mouseMove(slider, at(53));
    EXPECT_DOUBLE_EQ(volume.volume(), 0.5);
    QTest::mouseMove(slider, at(400));
    EXPECT_EQ(volume.volume(), 1.0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(400));
    EXPECT_FALSE(slider->dragging());

    test::turnWheel(*slider, at(50), -120);
    EXPECT_DOUBLE_EQ(volume.volume(), 0.99);
    volume.setVolume(0.413);
    test::turnWheel(*slider, at(50), 120);
    EXPECT_DOUBLE_EQ(volume.volume(), 0.42);
    test::turnWheel(*slider, at(50), -120);
    EXPECT_DOUBLE_EQ(volume.volume(), 0.41);
    // A fine wheel's half notches add up to one step.
    test::turnWheel(*slider, at(50), 60);
    EXPECT_DOUBLE_EQ(volume.volume(), 0.41);
    test::turnWheel(*slider, at(50), 60);
    EXPECT_DOUBLE_EQ(volume.volume(), 0.42);
    for (int i = 0; i < 70; ++i) test::turnWheel(*slider, at(50), 120);
    EXPECT_EQ(volume.volume(), 1.0);
}

}  // namespace
}  // namespace quavel
