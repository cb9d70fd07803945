// The convolution in the stream: its response is there from the first sample,
// at the first rate and after a change of rate, and its block of latency is
// made up for: what is heard lines up with the track frame for frame, from the
// first frame to the last, across a gapless join, and when the chain is
// switched on or off while playing (no frame repeated or lost).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Engine/DSP/IRStore.h"
#include "PlaybackCoreHarness.h"
#include "support/AudioFixtures.h"

namespace quavel::test {
namespace {

// A response that halves the level and does nothing else.
void writeHalfTap(const std::string& name, int rate) { makeTapWav(IRStore::shared().dir(), name, rate, 0.5f); }

// A room: a first tap, then a ringing tail longer than the convolution's
// block, so that a chain heard without the frames before it sounds different.
void writeRoom(const std::string& name, int rate) {
    std::vector<float> taps(1500);
    taps[0] = 0.5f;
    for (size_t i = 1; i < taps.size(); ++i) taps[i] = float(0.2 * std::exp(-double(i) / 250) * std::cos(0.3 * double(i)));
    makeResponseWav(IRStore::shared().dir(), name, rate, taps);
}

// The settings with a chain of one convolution module over the stored response `file`.
CoreConfig withResponse(const CoreHarness& h, const std::string& file, int version = 1) {
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.chain.modules.clear();
    DSPModule convolution = DSPModule::make(DSPKind::convolution);
    convolution.irFile = file;
    convolution.irName = "half";
    cfg.chain.modules.push_back(convolution);
    cfg.chainVersion = version;
    return cfg;
}

// Interleaved frames convolved (directly, in double) with the response as
// the chain prepared it for their rate, its time zero on the input's frame.
std::vector<float> through(const std::vector<float>& x, int channels, const PreparedIR& ir) {
    std::vector<float> out(x.size());
    const auto frames = int64_t(x.size()) / channels;
    for (int c = 0; c < channels; ++c) {
        const auto& h = ir.channels[std::min<size_t>(size_t(c), ir.channels.size() - 1)];
        for (int64_t n = 0; n < frames; ++n) {
            double sum = 0;
            for (int64_t j = 0; j < int64_t(h.size()); ++j) {
                const int64_t from = n - j + ir.lead;
                if (from >= 0 && from < frames) sum += double(h[size_t(j)]) * x[size_t(from * channels + c)];
            }
            out[size_t(n * channels + c)] = float(sum);
        }
    }
    return out;
}

std::vector<float> scaled(std::vector<float> x, float gain) {
    for (float& v : x) v *= gain;
    return x;
}

// Float rounding of the fast convolution, far below any misplaced frame.
constexpr float kTolerance = 1e-4f;

::testing::AssertionResult sameFrames(const std::vector<float>& heard, const std::vector<float>& want, int channels) {
    if (heard.size() != want.size())
        return ::testing::AssertionFailure() << heard.size() / size_t(channels) << " frames heard, "
                                             << want.size() / size_t(channels) << " in the track";
    for (size_t i = 0; i < want.size(); ++i)
        if (std::fabs(heard[i] - want[i]) > kTolerance)
            return ::testing::AssertionFailure() << "frame " << i / size_t(channels) << " of "
                                                 << want.size() / size_t(channels) << ": " << heard[i] << " instead of "
                                                 << want[i];
    return ::testing::AssertionSuccess();
}

TEST(PlaybackCoreConvolutionTest, EachStreamIsHeardThroughItsResponseFromTheFirstFrameToTheLast) {
    CoreHarness h;
    // Prepared for neither rate yet: each stream's start finds it in
    // preparation; converted to both, it rings ahead of its time zero.
    writeRoom("room-48000.wav", 48000);
    h.start();
    h.core->setConfig(withResponse(h, "room-48000.wav"));

    FakeTrackShape first, second;
    first.rate = 44100;
    second.rate = 96000;
    second.seed = 2;
    h.core->setQueue({h.track("a.flac", first), h.track("b.flac", second)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(first.frames);
    eventually([&] { return h.port->configsCopy().size() == 2 && h.port->isRunning(); });
    h.render(second.frames);
    eventually([&] { return h.core->idle(); });
    EXPECT_EQ(h.core->status().underruns, 0u);

    // The first stream ends at a change of rate, the second at the queue's
    // end: each is heard whole, through the response, in line with the track
    // (unprocessed frames at the start would mean it switched on late).
    const auto captures = h.port->capturesCopy();
    ASSERT_EQ(captures.size(), 2u);
    int stream = 0;
    for (const FakeTrackShape& shape : {first, second}) {
        SCOPED_TRACE(stream);
        const auto ir = IRStore::shared().prepared("room-48000.wav", shape.rate);
        ASSERT_TRUE(ir);
        EXPECT_TRUE(sameFrames(captures[size_t(stream)], through(expectedFrames(shape, 0, shape.frames), 2, *ir), 2));
        ++stream;
    }
}

TEST(PlaybackCoreConvolutionTest, AGaplessJoinGoesOnThroughTheSameChainAndTheAlbumEndsWhole) {
    writeHalfTap("half-44100.wav", 44100);
    ASSERT_TRUE(IRStore::shared().prepared("half-44100.wav", 44100));
    // Five modules hold more than a chunk of frames at the end.
    for (const size_t modules : {1, 5}) {
        SCOPED_TRACE(modules);
        CoreHarness h;
        h.start();
        CoreConfig cfg = withResponse(h, "half-44100.wav");
        cfg.chain.modules.resize(modules, cfg.chain.modules.front());
        h.core->setConfig(cfg);
        FakeTrackShape first, second;
        first.frames = 30001;
        second.frames = 25000;
        second.seed = 2;
        h.core->setQueue({h.track("a.flac", first, "Uno"), h.track("b.flac", second, "Uno")});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        h.render(first.frames + second.frames, 1000);
        eventually([&] { return h.core->idle(); });
        EXPECT_EQ(h.core->status().underruns, 0u);

        auto both = expectedFrames(first, 0, first.frames);
        const auto rest = expectedFrames(second, 0, second.frames);
        both.insert(both.end(), rest.begin(), rest.end());
        const auto captures = h.port->capturesCopy();
        ASSERT_EQ(captures.size(), 1u);
        EXPECT_TRUE(sameFrames(captures[0], scaled(both, float(std::pow(0.5, double(modules)))), 2));
    }
}

TEST(PlaybackCoreConvolutionTest, SwitchedOnOrOffWhilePlayingItRepeatsAndLosesNoFrame) {
    // A response with a tail: the new chain is heard right only when it was
    // given the frames before the cut first.
    writeRoom("room-44100.wav", 44100);
    const auto ir = IRStore::shared().prepared("room-44100.wav", 44100);
    ASSERT_TRUE(ir);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        CoreHarness h;
        h.start();
        CoreConfig plain;
        plain.device = h.device;
        plain.chain.modules.clear();
        plain.chainVersion = 2;
        h.core->setConfig(on ? plain : withResponse(h, "room-44100.wav"));
        FakeTrackShape shape;
        shape.frames = 60000;
        h.core->setQueue({h.track("a.flac", shape)});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        h.render(10000, 1000);
        h.core->setConfig(on ? withResponse(h, "room-44100.wav", 3) : plain);
        eventually([&] { return h.core->status().dspActive.empty() != on; });
        h.render(shape.frames - 10000, 1000);
        eventually([&] { return h.core->idle(); });
        EXPECT_EQ(h.core->status().underruns, 0u);

        // As before the change up to where it was cut in, then after a few
        // milliseconds' crossfade the new rendering, to the track's last frame.
        const auto track = expectedFrames(shape, 0, shape.frames);
        const auto convolved = through(track, 2, *ir);
        const auto& before = on ? track : convolved;
        const auto& after = on ? convolved : track;
        const auto heard = h.port->capturesCopy().at(0);
        ASSERT_EQ(heard.size(), track.size()) << "frames heard";
        size_t i = 0;
        while (i < heard.size() && std::fabs(heard[i] - before[i]) <= kTolerance) ++i;
        ASSERT_GE(i / 2, 10000u) << "changed before it was asked for";
        ASSERT_LT(i, heard.size()) << "never changed";
        const size_t splice = 2 * size_t(std::lround(PlaybackCore::kRetuneSpliceSeconds * 44100));
        for (size_t k = i; k < heard.size(); ++k) {
            const float lo = std::min(before[k], after[k]) - kTolerance, hi = std::max(before[k], after[k]) + kTolerance;
            ASSERT_TRUE(heard[k] >= lo && heard[k] <= hi) << "frame " << k / 2 << " is neither rendering";
            if (k >= (i & ~size_t(1)) + splice) {
                ASSERT_NEAR(heard[k], after[k], kTolerance) << "frame " << k / 2 << ", changed at " << i / 2;
            }
        }
    }
}

}  // namespace
}  // namespace quavel::test
