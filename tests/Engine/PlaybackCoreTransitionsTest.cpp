// Track-to-track transitions and the status that follows what is heard:
// gapless joins, drains on a change of format, crossfades, DoP and the DSP.
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"

using namespace quavel;
using namespace quavel::test;

namespace {

// Plays fake tracks with known samples through the playback core and checks what comes out against
// the status reported at that moment. All but the last test pull the output by hand: they queue
// tracks, send play, wait until the core runs, then render exact frame counts, so a status can be
// pinned to a single frame. Decoding goes on at its own pace, so a test waits for a buffer level
// or a condition before it relies on decoded data. The fixture sets the language before each test
// body builds its harness.
struct Transitions : ::testing::Test {
    void SetUp() override { useSpanish(); }
};

// The seed selects the sample content, so two tracks with different seeds can be told apart in a
// capture. Fields not passed here keep their defaults; the DoP tests set that flag afterwards.
FakeTrackShape shape(int64_t frames, int seed, double rate = 44100) {
    FakeTrackShape s;
    s.frames = frames;
    s.seed = seed;
    s.rate = rate;
    return s;
}

// Takes the first vector by value, so appending changes a copy and the caller's expected frames
// stay usable.
std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(Transitions, AGaplessJoinSwitchesTheStatusWhenItsFirstFrameIsHeard) {
    CoreHarness h;
    h.start();
    const auto a = shape(20000, 1), b = shape(15000, 2);
    h.core->setQueue({h.track("a.flac", a), h.track("b.flac", b)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.waitBuffered(20000 + 4096);  // the join is in the ring
    h.render(19999);
    EXPECT_EQ(h.core->status().index, 0);
    // This pulls the last frame of the first track, the 20000th. The next frame due is the second
    // track's first, hence index 1 at position 0.
    h.render(1);
    auto st = h.core->status();
    EXPECT_EQ(st.index, 1);
    EXPECT_DOUBLE_EQ(st.position, 0);
    EXPECT_FALSE(st.formatHandoff);
    h.render(14999);
    EXPECT_EQ(h.core->status().index, 1);  // the end of the queue waits for the last frame
    h.render(1);
    eventually([&] { return !h.core->status().index; });
    // One configuration and one start for both tracks show that the output never stopped at the
    // join, so a single capture holds all 35000 frames.
    EXPECT_EQ(h.port->configsCopy().size(), 1u);
    EXPECT_EQ(h.port->starts, 1);
    EXPECT_EQ(h.port->capturesCopy().at(0), concat(expectedFrames(a, 0, 20000), expectedFrames(b, 0, 15000)));
}

TEST_F(Transitions, AChangeOfFormatPlaysTheOldTrackOutBeforeReconfiguring) {
    CoreHarness h;
    h.start();
    const auto a = shape(20000, 1), b = shape(30000, 2, 96000);
    h.core->setQueue({h.track("a.flac", a), h.track("b.flac", b)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    // Leaves 1000 frames of the first track unheard, so the second can be opened while the output
    // must still keep its old rate.
    h.render(19000);
    // b is open: the thread is at the change of format, waiting for a to play out.
    eventually([&] { return h.openCount() == 2; });
    EXPECT_EQ(h.port->configsCopy().size(), 1u);  // still draining
    h.render(1000);
    eventually([&] { return h.port->configsCopy().size() == 2 && h.port->isRunning(); });
    h.render(29999);  // the last frame unloads the track
    const auto st = h.core->status();
    h.render(1);
    EXPECT_EQ(st.index, 1);
    EXPECT_TRUE(st.formatHandoff);
    EXPECT_EQ(st.underruns, 0u);
    EXPECT_DOUBLE_EQ(st.output.streamRate, 96000);
    const auto caps = h.port->capturesCopy();
    // Each configuration of the output has its own capture: the first must hold the old track
    // whole, the second the new one from its first frame.
    EXPECT_EQ(caps.at(0), expectedFrames(a, 0, 20000));
    EXPECT_EQ(caps.at(1), expectedFrames(b, 0, 30000));
}

TEST_F(Transitions, CrossfadeOnlyBetweenDifferentAlbumsOfOneFormat) {
    struct Case {
        const char* name;
        std::string albumA, albumB;
        double rateB;
        bool fades;
    };
    // Album names are compared without regard to case, so "Uno" and "UNO" are one album and join
    // gaplessly. Two empty names are equal strings but still fade, since a missing album does not
    // count as a shared one.
    const Case cases[] = {
        {"different albums", "Uno", "Dos", 44100, true},
        {"same album in another case", "Uno", "UNO", 44100, false},
        {"the current track has no album", "", "", 44100, true},
        {"another rate", "Uno", "Dos", 48000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.start();
        CoreConfig cfg;
        cfg.device = h.device;
        cfg.crossfadeSeconds = 0.1;
        h.core->setConfig(cfg);
        const auto a = shape(20000, 1), b = shape(15000, 2, c.rateB);
        h.core->setQueue({h.track("a.flac", a, c.albumA), h.track("b.flac", b, c.albumB)});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        // With another rate there is nothing to mix: the first track plays out in full, the output
        // is configured again, and the second starts at its frame 0 in a new capture. The
        // single-capture comparison below does not apply, so the case ends here.
        if (c.rateB != 44100) {
            h.render(20000);
            eventually([&] { return h.port->configsCopy().size() == 2 && h.port->isRunning(); });
            h.render(15000);
            EXPECT_TRUE(h.core->status().formatHandoff);
            EXPECT_EQ(h.port->capturesCopy().at(1), expectedFrames(b, 0, 15000));
            continue;
        }
        // The decision falls before the first chunk with at most 4410 frames left.
        const int64_t boundary = 16384, total = 20000 - boundary;
        // In steps of 4096 frames, 12288 leaves 7712 frames, more than 4410, while 16384 leaves
        // 3616, so the fade lasts 3616 frames rather than the full 0.1 s. The overlap is heard
        // once: 20000 + 15000 - 3616 = 31384 frames.
        const int64_t length = c.fades ? 20000 + 15000 - total : 35000;
        h.waitBuffered(boundary + 4096);  // the decision is made
        h.render(boundary);
        // With a fade the status moves to the incoming track as soon as the fade starts, not when
        // the outgoing one ends.
        EXPECT_EQ(h.core->status().index, c.fades ? 1 : 0);
        EXPECT_EQ(h.core->status().crossfading, c.fades);
        h.render(length - boundary);
        std::vector<float> want = expectedFrames(a, 0, boundary);
        if (c.fades) {
            // An equal-power curve: the squares of the two gains add up to 1. At i = 0 only the
            // old track sounds; at i = 1808, halfway, both gains are about 0.707. The new track is
            // read from its frame 0 during the fade, so afterwards it goes on from frame 3616.
            for (int64_t i = 0; i < total; ++i) {
                const double angle = double(i) / double(total) * std::numbers::pi / 2;
                for (int ch = 0; ch < 2; ++ch)
                    want.push_back(float(double(fakeSample(1, boundary + i, ch)) * std::cos(angle) +
                                         double(fakeSample(2, i, ch)) * std::sin(angle)));
            }
            want = concat(want, expectedFrames(b, total, 15000));
        } else {
            want = concat(concat(want, expectedFrames(a, boundary, 20000)), expectedFrames(b, 0, 15000));
        }
        const auto cap = h.port->capturesCopy().at(0);
        // Must stop the test on a mismatch, because the loop below indexes both vectors by the
        // size of the capture.
        ASSERT_EQ(cap.size(), want.size());
        double worst = 0;
        for (size_t i = 0; i < cap.size(); ++i) worst = std::max(worst, double(std::abs(cap[i] - want[i])));
        EXPECT_LE(worst, 1e-6);
    }
}

TEST_F(Transitions, ASeekDuringACrossfadeRestartsTheTrackHeardAndEndsThePause) {
    CoreHarness h;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.crossfadeSeconds = 5;  // longer than the ring: the decoder is still mixing
    h.core->setConfig(cfg);
    const auto b = shape(441000, 2);
    h.core->setQueue({h.track("a.flac", shape(300000, 1), "Uno"), h.track("b.flac", b, "Dos")});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    // Five seconds are 220500 frames. At frame 77824 the first track has 222176 left, too many; at
    // 81920 it has 218080, so the fade begins there. This render stops 4096 frames short of it,
    // and the later one ends 100 frames inside it.
    h.render(81920 - 4096);
    h.waitBuffered(4096 * 2);  // the fade has begun
    h.render(4096 + 100);
    ASSERT_TRUE(h.core->status().crossfading);
    ASSERT_EQ(h.core->status().index, 1);
    h.core->send(CoreCommand::pause(true));
    h.core->send(CoreCommand::seek(0.5));
    // The seek configures the output a second time, which discards the mixed audio already
    // buffered. Nothing has been rendered since, so the position can be compared exactly with 0.5.
    eventually([&] { return h.port->configsCopy().size() == 2 && h.port->isRunning(); });
    const auto st = h.core->status();
    EXPECT_EQ(st.index, 1);
    EXPECT_DOUBLE_EQ(st.position, 0.5);
    EXPECT_FALSE(st.paused);
    EXPECT_FALSE(st.crossfading);
    h.render(100);
    EXPECT_EQ(h.port->capturesCopy().back(), expectedFrames(b, 22050, 22150));
}

TEST_F(Transitions, DoPFallsBackToPcmWhereTheOutputRefusesIt) {
    struct Case {
        const char* name;
        bool carrierListed;  // the device lists the DoP carrier rate
        bool refuse;         // the output refuses DoP anyway (the rate did not settle)
        // A missing carrier rate is known before the track is opened, so it is opened once, as
        // PCM. A refusal by the output comes only after it was opened for DoP, so it is opened a
        // second time.
        size_t opens;
    };
    const Case cases[] = {
        {"DoP accepted", true, false, 1},
        {"the device lacks the carrier rate", false, false, 1},
        {"the output refuses DoP", true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        if (!c.carrierListed) {
            h.device.rateRanges = {{44100, 96000}};
            h.backend.device(h.device.id).info.rateRanges = h.device.rateRanges;
        }
        h.start();
        h.port->refuseDoP = c.refuse;
        CoreConfig cfg;
        cfg.device = h.device;
        cfg.dsdMode = DSDOutputMode::dop;
        h.core->setConfig(cfg);
        FakeTrackShape dsd = shape(40000, 1, 176400);
        dsd.dop = true;
        h.core->setQueue({h.track("a.dsf", dsd)});
        h.core->setVolume(0.3f, true);
        // Starting at 0.1 s also checks that the fallback keeps the position: 0.1 x 176400 is
        // frame 17640, where the expected capture begins.
        h.core->send(CoreCommand::play(0, 0.1));
        h.waitRunning();
        const auto st = h.core->status();
        const bool dop = c.carrierListed && !c.refuse;
        EXPECT_EQ(st.output.isDoP, dop);
        EXPECT_DOUBLE_EQ(st.output.streamRate, 176400);
        // Falling back to PCM is not reported as an error.
        EXPECT_EQ(st.errorSerial, 0);
        EXPECT_DOUBLE_EQ(st.position, 0.1);
        EXPECT_EQ(h.openCount(), c.opens);
        h.render(2000);
        const auto cap = h.port->capturesCopy().back();
        // DoP words pass at unity whatever the volume; PCM is scaled.
        EXPECT_EQ(cap == expectedFrames(dsd, 17640, 19640), dop);
    }
}

TEST_F(Transitions, DoPMarkersCarryAcrossAGaplessJoinAndRestartWithTheOutput) {
    CoreHarness h;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.dsdMode = DSDOutputMode::dop;
    h.core->setConfig(cfg);
    // DoP frames alternate the markers 0x05 and 0xFA. Of 20001 frames the last, frame 20000,
    // carries 0x05 again, so the next track has to begin with 0xFA; an even count would not show
    // whether the marker was carried over.
    FakeTrackShape one = shape(20001, 1, 176400), two = shape(44100, 2, 176400);
    one.dop = two.dop = true;
    h.core->setQueue({h.track("one.dsf", one), h.track("two.dsf", two)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.waitBuffered(20001 + 4096);
    h.render(20001 + 10);
    ASSERT_EQ(h.core->status().index, 1);
    ASSERT_EQ(h.decoders.size(), 2u);
    EXPECT_EQ(h.decoders[1]->continuedWith, 0xFA);  // an odd count ends on the other marker
    h.core->send(CoreCommand::seek(0.05));
    eventually([&] { return h.core->status().position == 0.05; });
    EXPECT_EQ(h.decoders[1]->continuedWith, 0x05);
}

TEST_F(Transitions, TheDspChainRunsAndIsRebuiltOnANewVersion) {
    CoreHarness h;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    DSPModule gain = DSPModule::make(DSPKind::preamp);
    // A factor of 2 is about 6.02 dB, shown as +6.0 in the status and checked below as samples
    // twice the reference.
    gain.gainDB = 20 * std::log10(2.0);
    cfg.chain.modules = {gain};
    cfg.chainVersion = 1;
    h.core->setConfig(cfg);
    const auto a = shape(441000, 1);
    h.core->setQueue({h.track("a.flac", a)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(4096);
    auto st = h.core->status();
    ASSERT_EQ(st.dspActive.size(), 1u);
    EXPECT_NE(st.dspActive[0].find(" · +6.0 dB"), std::string::npos);
    EXPECT_GT(st.dspClips, 0);  // samples near full scale doubled
    auto cap = h.port->capturesCopy().at(0);
    const auto ref = expectedFrames(a, 0, 4096);
    // The odd step over interleaved stereo samples alternates between left and right, so both
    // channels are checked.
    for (size_t i = 0; i < ref.size(); i += 97) EXPECT_NEAR(cap[i], ref[i] * 2, 1e-5);

    cfg.chain.enabled = false;  // a changed chain counts only with a new version
    h.core->setConfig(cfg);
    h.render(44100);
    EXPECT_EQ(h.core->status().dspActive.size(), 1u);
    cfg.chainVersion = 2;
    h.core->setConfig(cfg);
    h.render(8192);  // room for the next chunks, which the new processor handles
    eventually([&] { return h.core->status().dspActive.empty(); });
    EXPECT_EQ(h.port->configsCopy().size(), 1u);  // no interruption
}

TEST_F(Transitions, AStopDuringAStalledDrainTakesEffectAtOnce) {
    CoreHarness h;
    h.outputPace = 10;
    h.start(/*realOutput=*/true);
    const auto a = shape(22050, 1);  // half a second
    // The device stops taking frames as the track's last period is written.
    {
        // The limit is set under the backend's mutex, and the inner block releases it before
        // playback begins.
        std::lock_guard lock(h.backend.mutex);
        h.backend.takesUpToFrame = 22050;
    }
    h.core->setQueue({h.track("a.flac", a)});
    h.core->send(CoreCommand::play(0, 0));
    h.backend.waitForFrames(22050);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the end is being drained
    // The backend has accepted every frame, yet the track still counts as playing because its end
    // has not been played out. Without this check the stop might be timed after playback had
    // already ended.
    ASSERT_TRUE(h.core->status().playing);
    const auto asked = std::chrono::steady_clock::now();
    h.core->send(CoreCommand::stop());
    eventually([&] { return !h.core->status().playing; });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - asked;
    // Before, the drain held the decode thread until the stall watch gave up (5 s).
    EXPECT_LT(took.count(), 0.5);
    // The stream is dropped rather than drained, and a stop the user asked for raises no error.
    EXPECT_TRUE(h.backend.streams().back().dropped);
    EXPECT_EQ(h.core->status().errorSerial, 0);
}
