// A change of ReplayGain while the ring holds a gapless join or a crossfade
// ahead of the output: what the output had not reached is rendered again,
// across the join and through the fade, exactly as it is when the setting
// held from the start.
#include <cmath>

#include <gtest/gtest.h>

#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"

using namespace quavel;
using namespace quavel::test;

namespace {

struct PlaybackCoreRetune : ::testing::Test {
    void SetUp() override { useSpanish(); }
};

enum class Setting { off, on, switchedOn };

// Plays two tracks (ReplayGain −6 and −12 dB) and returns the 80000 frames
// heard; `switchedOn` turns ReplayGain on once 10000 frames were heard.
std::vector<float> heard(Setting setting, bool crossfade) {
    CoreHarness h;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.crossfadeSeconds = crossfade ? 0.2 : 0;
    cfg.replayGain = setting == Setting::on ? ReplayGainMode::track : ReplayGainMode::off;
    h.core->setConfig(cfg);
    FakeTrackShape first, second;
    first.frames = 30000;
    second.frames = 60000;
    second.seed = 2;
    Track a = h.track("a.flac", first, "Uno");
    Track b = h.track("b.flac", second, crossfade ? "Dos" : "Uno");
    a.rgTrack = -6;
    b.rgTrack = -12;
    h.core->setQueue({a, b});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(10000, 1000);
    if (setting == Setting::switchedOn) {
        cfg.replayGain = ReplayGainMode::track;
        h.core->setConfig(cfg);
        // Shown at once, and the output has been asked to cut.
        eventually([&] { return h.core->status().replayGainDB == -6; });
    }
    h.render(70000, 1000);
    EXPECT_EQ(h.core->status().underruns, 0u);
    return h.port->capturesCopy().at(0);
}

}  // namespace

TEST_F(PlaybackCoreRetune, AChangeRendersTheUnheardFramesAgainAcrossAJoinAndAFade) {
    const size_t cut = 10000 + 1000 + size_t(std::lround(PlaybackCore::kRetuneMarginSeconds * 44100));
    const size_t splice = size_t(std::lround(PlaybackCore::kRetuneSpliceSeconds * 44100));
    for (const bool crossfade : {false, true}) {
        SCOPED_TRACE(crossfade ? "crossfade" : "gapless join");
        const auto off = heard(Setting::off, crossfade);
        const auto on = heard(Setting::on, crossfade);
        const auto changed = heard(Setting::switchedOn, crossfade);
        ASSERT_EQ(changed.size(), size_t(2 * 80000));
        ASSERT_EQ(off.size(), changed.size());
        ASSERT_EQ(on.size(), changed.size());
        // As it was up to the cut, then, after a few milliseconds' crossfade,
        // frame for frame what the setting gives from the start.
        for (size_t i = 0; i < 2 * cut; ++i) ASSERT_EQ(changed[i], off[i]) << "frame " << i / 2;
        EXPECT_NE(changed[2 * cut], off[2 * cut]);
        for (size_t i = 2 * (cut + splice); i < changed.size(); ++i) ASSERT_EQ(changed[i], on[i]) << "frame " << i / 2;
    }
}
