// Integer PCM that nothing would change reaches an output that takes integers
// unconverted; volume, ReplayGain, DSP and crossfades send it through the float
// path instead, also when they start in the middle of a track.
#include <cmath>

#include <gtest/gtest.h>

#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"

using namespace quavel;
using namespace quavel::test;

namespace {

struct PlaybackCoreInteger : ::testing::Test {
    void SetUp() override { useSpanish(); }
};

// Samples of a made-up track are k/1024 with |k| at most 1000, so as 32-bit integers they are k
// times 2^21 and return to the same float in the port's capture: 500/1024 becomes 1048576000 and
// comes back as 500/1024. That is why the tests can compare with == on either path.
FakeTrackShape integerShape(int64_t frames, int seed = 1) {
    FakeTrackShape s;
    s.frames = frames;
    s.seed = seed;
    s.integers = true;
    return s;
}

size_t countOf(const std::vector<bool>& kinds, bool kind) { return size_t(std::count(kinds.begin(), kinds.end(), kind)); }

// Starts playing one integer track to an output that takes integers.
void playIntegers(CoreHarness& h, const FakeTrackShape& shape) {
    // The port exists only once start() has run, and it must offer integers before play, or the
    // first render calls would be made without the flag.
    h.start();
    h.port->acceptIntegers = true;
    h.core->setQueue({h.track("a.flac", shape)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
}

// Inverting the sign loses no bits in float, so output that went through the chain can be compared
// exactly with the negated reference.
DSPChain polarityChain() {
    DSPChain chain;
    chain.modules = {DSPModule::make(DSPKind::polarity)};
    return chain;
}

}  // namespace

TEST_F(PlaybackCoreInteger, OnlyUnalteredPcmTakesTheIntegerPath) {
    struct Case {
        const char* name;
        bool decoderIntegers, portIntegers;
        float volume;
        double rgDB;
        bool integerReads, integerRenders, exact;
    };
    // The last two rows differ in where the gain acts: volume leaves the decoder's integer reads
    // alone and only the render calls turn to floats, while ReplayGain already moves the reads to
    // floats.
    const Case cases[] = {
        {"integer source, integer output", true, true, 1.0f, 0, true, true, true},
        {"an output of floats gets the same values", true, false, 1.0f, 0, true, false, true},
        {"a source of floats", false, true, 1.0f, 0, false, false, true},
        {"half volume, applied at the output", true, true, 0.5f, 0, true, false, false},
        {"ReplayGain", true, true, 1.0f, -6, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.start();
        h.port->acceptIntegers = c.portIntegers;
        FakeTrackShape shape = integerShape(30000);
        shape.integers = c.decoderIntegers;
        Track t = h.track("a.flac", shape);
        if (c.rgDB != 0) {
            t.rgTrack = c.rgDB;
            // The config is built anew, so the device has to be given again beside the ReplayGain
            // mode.
            CoreConfig cfg;
            cfg.device = h.device;
            cfg.replayGain = ReplayGainMode::track;
            h.core->setConfig(cfg);
        }
        h.core->setVolume(c.volume, true);
        h.core->setQueue({t});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        // Counted before rendering, because the decoder pointer is good only while the core holds
        // the decoder, and the track is played to its end below.
        const int reads = h.decoders.back()->intReads;
        h.render(30000);
        const auto cap = h.port->capturesCopy().at(0);
        const auto ref = expectedFrames(shape, 0, 30000);
        EXPECT_EQ(reads > 0, c.integerReads);
        // The two checks together rule out a mixture: either every call handed back integers and
        // there was at least one, or none did.
        EXPECT_EQ(countOf(h.port->renderKinds, true) == h.port->renderKinds.size(), c.integerRenders);
        EXPECT_EQ(countOf(h.port->renderKinds, true) > 0, c.integerRenders);
        EXPECT_EQ(cap == ref, c.exact);
        if (c.volume == 0.5f) { EXPECT_EQ(cap.back(), ref.back() * 0.5f); }  // as the float path computes it
    }
}

TEST_F(PlaybackCoreInteger, AVolumeChangeMidTrackLeavesAndRejoinsTheIntegerPath) {
    CoreHarness h;
    const FakeTrackShape shape = integerShape(441000);
    playIntegers(h, shape);
    // 22528 frames are 22 calls of 1024, so each volume change falls exactly between two calls.
    h.render(22528);
    h.core->setVolume(0.5f, true);
    h.render(22528);  // the first call after the change ramps
    h.core->setVolume(1.0f, true);
    h.render(22528);
    const auto cap = h.port->capturesCopy().at(0);
    const auto ref = expectedFrames(shape, 0, 3 * 22528);
    ASSERT_EQ(cap.size(), ref.size());
    const auto& kinds = h.port->renderKinds;
    ASSERT_EQ(kinds.size(), 66u);  // calls of 1024 frames
    // Calls 0 to 21 and 44 to 65 are integer, 22 to 43 float. The first call back at full volume
    // must already be integer.
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], i < 22 || i >= 44) << "call " << i;
    for (size_t i = 0; i < ref.size(); ++i) {
        const size_t frame = i / 2;
        if (frame < 22528 || frame >= 2 * 22528) {
            // The samples are interleaved stereo, hence i / 2. Frames 22528 to 23551, the ramp
            // down, are left unchecked; the return to full volume gets no such allowance.
            ASSERT_EQ(cap[i], ref[i]) << "frame " << frame;
        } else if (frame >= 22528 + 1024) {
            ASSERT_EQ(cap[i], ref[i] * 0.5f) << "frame " << frame;
        }
    }
}

TEST_F(PlaybackCoreInteger, DSPSwitchedOnMidTrackIsHeardAtOnceWithNoFrameLost) {
    CoreHarness h;
    const FakeTrackShape shape = integerShape(441000);
    playIntegers(h, shape);
    h.render(10000, 1000);
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.chain = polarityChain();
    cfg.chainVersion = 1;
    h.core->setConfig(cfg);
    // The engine has its new chain (and has asked the output to cut); more
    // than the ring holds then plays, in calls of 1000 frames.
    eventually([&] { return !h.core->status().dspActive.empty(); });
    // At 44100 Hz the ring has room for 131072 frames, so 200000 more also cover frames decoded
    // after the change.
    h.render(200000, 1000);
    const auto cap = h.port->capturesCopy().at(0);
    const auto ref = expectedFrames(shape, 0, 210000);
    ASSERT_EQ(cap.size(), ref.size());
    // Counts samples, not frames, up to the first one that differs from the unprocessed track.
    size_t flipped = 0;
    while (flipped < ref.size() && cap[flipped] == ref[flipped]) ++flipped;
    ASSERT_LT(flipped, ref.size());
    // Where the output fixed the cut: past its next call and the margin, long
    // before what the ring held was played.
    const auto margin = size_t(std::lround(PlaybackCore::kRetuneMarginSeconds * 44100));
    // Ten calls of 1000 frames were heard before the change, so the next call ends at frame 11000
    // and the margin counts from there.
    EXPECT_EQ(flipped / 2, 10000u + 1000u + margin);
    // After a few milliseconds' crossfade every frame inverted, none lost.
    const auto splice = size_t(std::lround(PlaybackCore::kRetuneSpliceSeconds * 44100));
    // Comparing at the same index also shows that the cut neither dropped nor repeated a frame.
    // The splice is in frames, so it is doubled for two channels.
    for (size_t i = flipped + 2 * splice; i < ref.size(); ++i) ASSERT_EQ(cap[i], -ref[i]) << "frame " << i / 2;
    const auto& kinds = h.port->renderKinds;
    EXPECT_TRUE(kinds.front());
    EXPECT_FALSE(kinds.back());
    EXPECT_EQ(h.core->status().underruns, 0u);
}

TEST_F(PlaybackCoreInteger, GaplessJoinsKeepEveryFrameWhateverKindTheyAre) {
    struct Case {
        const char* name;
        bool secondIntegers;
        bool allInteger;
    };
    const Case cases[] = {{"integers to integers", true, true}, {"integers to floats", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.start();
        h.port->acceptIntegers = true;
        // 12345 is no multiple of 1024: the join falls 57 frames into the call that starts at
        // frame 12288, so one call has to serve both tracks.
        const FakeTrackShape first = integerShape(12345, 1);
        FakeTrackShape second = integerShape(20000, 2);
        second.integers = c.secondIntegers;
        h.core->setQueue({h.track("a.flac", first, "A"), h.track("b.flac", second, "A")});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        h.render(32345);
        auto expected = expectedFrames(first, 0, 12345);
        const auto rest = expectedFrames(second, 0, 20000);
        expected.insert(expected.end(), rest.begin(), rest.end());
        // The port begins a new capture at each configure, so a single one means the output was
        // not configured again at the join.
        EXPECT_EQ(h.port->capturesCopy().size(), 1u);
        EXPECT_EQ(h.port->capturesCopy().at(0), expected);
        EXPECT_EQ(countOf(h.port->renderKinds, false) == 0, c.allInteger);
        EXPECT_FALSE(h.core->status().formatHandoff);
    }
}
