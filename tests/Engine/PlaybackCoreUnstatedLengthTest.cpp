// A 32-bit FLAC whose stream information states no length and whose bytes
// after the last frame are no frame (an ID3v1 tag; a last frame cut short)
// plays to its last whole frame however it is reached: played first, by a
// gapless join, after a change of format, by a crossfade. An error that no
// step of the decode loop handles ends playback, said, and never the program.
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Engine/DecoderFactory.h"
#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;

namespace {

std::string fixtureDir() {
    static const std::string dir = makeTempDir("unstated");
    return dir;
}

std::vector<float> asHeard(const std::vector<int32_t>& samples, int64_t frames) {
    std::vector<float> out;
    for (size_t i = 0; i < size_t(frames) * 2; ++i) out.push_back(float(samples[i]) / 2147483648.0f);
    return out;
}

std::vector<float> slice(const std::vector<float>& v, int64_t fromFrame, int64_t toFrame) {
    return {v.begin() + fromFrame * 2, v.begin() + toFrame * 2};
}

}  // namespace

TEST(PlaybackCoreUnstatedLength, AFlacOfUnstatedLengthPlaysToItsLastFrameHoweverItIsReached) {
    useSpanish();
    enum class Way { first, gapless, formatChange, crossfade };
    const struct {
        const char* name;
        FlacEnding ending;
        Way way;
    } cases[] = {
        {"ID3v1, played first", FlacEnding::id3v1, Way::first},
        {"ID3v1, by a gapless join", FlacEnding::id3v1, Way::gapless},
        {"ID3v1, after a change of format", FlacEnding::id3v1, Way::formatChange},
        {"ID3v1, by a crossfade", FlacEnding::id3v1, Way::crossfade},
        {"last frame cut, played first", FlacEnding::lastFrameCut, Way::first},
        {"last frame cut, by a gapless join", FlacEnding::lastFrameCut, Way::gapless},
        {"last frame cut, after a change of format", FlacEnding::lastFrameCut, Way::formatChange},
        {"last frame cut, by a crossfade", FlacEnding::lastFrameCut, Way::crossfade},
    };
    // The track before: 32 bits of stated length, at the rate of the one
    // after, or at another for the change of format.
    const int64_t kBefore = 20000, kAfter = 30011;
    const std::vector<int32_t> before = noise32(kBefore, 7), after = noise32(kAfter, 8);
    const std::string before44 = fixtureDir() + "/before44.flac", before48 = fixtureDir() + "/before48.flac";
    ASSERT_TRUE(writeFlac32(before44, 44100, before));
    ASSERT_TRUE(writeFlac32(before48, 48000, before));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtureDir() + "/" + c.name + ".flac";
        const int64_t plays = makeUnstatedFlac32(path, 44100, after, c.ending);
        ASSERT_GT(plays, 0);
        CoreHarness h;
        h.realFiles = [](const std::string& p, DSDOutputMode mode, double gain,
                         const std::function<bool(double)>& allowed) { return DecoderFactory::open(p, mode, gain, allowed); };
        h.start();
        h.port->acceptIntegers = true;
        CoreConfig cfg;
        cfg.device = h.device;
        if (c.way == Way::crossfade) cfg.crossfadeSeconds = 0.1;
        h.core->setConfig(cfg);
        std::vector<Track> queue;
        if (c.way != Way::first)
            queue.push_back(h.track(c.way == Way::formatChange ? before48 : before44, {}, "Antes"));
        queue.push_back(h.track(path, {}, "Después"));
        h.core->setQueue(queue);
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();

        const std::vector<float> heardBefore = asHeard(before, kBefore), heardAfter = asHeard(after, plays);
        std::vector<float> want;
        int64_t frames = 0;
        switch (c.way) {
            case Way::first:
                want = heardAfter;
                break;
            case Way::gapless:
                want = heardBefore;
                want.insert(want.end(), heardAfter.begin(), heardAfter.end());
                break;
            case Way::formatChange:
                h.render(kBefore);
                EXPECT_EQ(h.port->capturesCopy().at(0), heardBefore);
                eventually([&] { return h.port->configsCopy().size() == 2 && h.port->isRunning(); });
                want = heardAfter;
                break;
            case Way::crossfade:
                // The fade begins at the first chunk with at most 0.1 s left
                // (compared in the tail after it).
                frames = kBefore + plays - (kBefore - 16384);
                break;
        }
        if (c.way != Way::crossfade) frames = int64_t(want.size() / 2);
        h.render(frames);
        eventually([&] { return !h.core->status().index; });  // the queue ended after its last frame
        const CoreStatus st = h.core->status();
        EXPECT_FALSE(st.error) << *st.error;
        const auto cap = h.port->capturesCopy().back();
        if (c.way == Way::crossfade) {
            ASSERT_EQ(cap.size(), size_t(frames) * 2);
            const int64_t faded = kBefore - 16384;
            EXPECT_EQ(slice(cap, 16384 + faded, frames), slice(heardAfter, faded, plays));
        } else {
            EXPECT_EQ(cap, want);
        }
    }
}

TEST(PlaybackCoreUnstatedLength, AnErrorNoStepHandlesEndsPlaybackSaidAndTheThreadServesOn) {
    useSpanish();
    CoreHarness h;
    h.start();
    FakeTrackShape a;
    a.frames = 20000;
    FakeTrackShape b = a;
    b.seed = 2;
    b.failDescription = true;  // asked first at the gapless join
    const Track ta = h.track("a.flac", a);
    h.core->setQueue({ta, h.track("b.flac", b)});
    h.core->send(CoreCommand::play(0, 0));
    eventually([&] { return h.core->status().error.has_value(); });
    const CoreStatus failed = h.core->status();
    EXPECT_EQ(failed.error, "La reproducción se detuvo por un error: the description cannot be made");
    EXPECT_FALSE(failed.playing);
    EXPECT_FALSE(failed.index);
    // The decode thread lives on: the next command plays.
    h.core->setQueue({ta});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(20000);
    EXPECT_EQ(h.port->capturesCopy().back(), expectedFrames(a, 0, 20000));
}
