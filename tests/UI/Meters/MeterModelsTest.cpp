// The VU and spectrum models on the frame clock: one handler however often
// they are attached, none once detached or destroyed, real levels while
// playing, rest when paused, and the 0 VU reference read every frame.

#include <gtest/gtest.h>

#include <algorithm>

#include "MeterFixture.h"
#include "Platform/Settings.h"
#include "UI/Meters/VUMeterModel.h"
#include "UI/Meters/VisualsModel.h"

namespace quavel {
namespace {

TEST(MeterModelsTest, AttachRegistersOneHandlerAndDetachOrDestructionRemovesIt) {
    test::MeterFixture f;
    {
        VUMeterModel vu(f.frames.get(), f.tap.get(), f.harness.settings.get());
        VisualsModel visuals(f.frames.get());
        vu.attach(f.player());
        vu.attach(f.player());
        visuals.attach(f.player());
        visuals.attach(f.player());
        EXPECT_EQ(f.frames->handlerCount(), 2u);
        vu.detach();
        vu.detach();
        EXPECT_EQ(f.frames->handlerCount(), 1u);
        EXPECT_TRUE(f.frames->running());  // the spectrum still needs it
    }
    // The spectrum model went away attached: nothing of it stays on the clock.
    EXPECT_EQ(f.frames->handlerCount(), 0u);
    EXPECT_FALSE(f.frames->running());
}

TEST(MeterModelsTest, NeedlesShowThePlayingLevelAndRestWhenPaused) {
    test::MeterFixture f;
    VUMeterModel vu(f.frames.get(), f.tap.get(), f.harness.settings.get());
    int lampChanges = 0;
    QObject::connect(&vu, &VUMeterModel::peakLitChanged, [&] { ++lampChanges; });
    vu.attach(f.player());
    f.play(-9);
    f.run(60);
    EXPECT_NEAR(vu.deflection()[0], 1.0, 0.01);
    EXPECT_NEAR(vu.deflection()[1], 1.0, 0.01);
    EXPECT_FALSE(vu.peakLit()[0]);

    f.harness.settings->set("vuRef", -12.0);  // takes effect on the next frames
    f.run(60);
    EXPECT_NEAR(vu.deflection()[0], std::pow(10.0, 3 / 20.0), 0.01);

    f.play(0);  // full scale: both lamps, announced once
    f.run(3);
    EXPECT_TRUE(vu.peakLit()[0] && vu.peakLit()[1]);
    EXPECT_EQ(lampChanges, 1);

    f.play(-9, /*paused*/ true);
    f.harness.engine->nextMeanSquares = {-1, -1};
    f.run(120);
    EXPECT_NEAR(vu.deflection()[0], 0.0, 0.01);
    EXPECT_FALSE(vu.peakLit()[0]);
    EXPECT_EQ(lampChanges, 2);
}

TEST(MeterModelsTest, ReferenceFallsBackToMinusNine) {
    test::MeterFixture f;
    VUMeterModel vu(f.frames.get(), f.tap.get(), f.harness.settings.get());
    EXPECT_EQ(vu.referenceDBFS(), -9.0);
    f.harness.settings->set("vuRef", "loud");
    EXPECT_EQ(vu.referenceDBFS(), -9.0);
    f.harness.settings->set("vuRef", -20.0);
    EXPECT_EQ(vu.referenceDBFS(), -20.0);
}

TEST(MeterModelsTest, SpectrumFindsTheToneAndEmptiesWhenPaused) {
    test::MeterFixture f;
    VisualsModel visuals(f.frames.get());
    int changes = 0;
    QObject::connect(&visuals, &VisualsModel::changed, [&] { ++changes; });
    f.run(5);  // detached: nothing happens
    EXPECT_EQ(changes, 0);
    visuals.attach(f.player());
    f.play(0, false, 250);
    f.run(30);
    EXPECT_EQ(changes, 30);
    const auto& levels = visuals.levels();
    EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), 11);  // the 250 Hz band
    EXPECT_NEAR(levels[11], 1.0, 0.03);
    EXPECT_LT(levels[20], 0.2);

    // Paused with audio still in the scope: every band goes to 0.
    f.play(0, true, 250);
    f.run(120);
    EXPECT_LT(*std::max_element(levels.begin(), levels.end()), 0.01);
    EXPECT_GT(visuals.peaks()[11], levels[11]);  // still falling after its hold
}

}  // namespace
}  // namespace quavel
