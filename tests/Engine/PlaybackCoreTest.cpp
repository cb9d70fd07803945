// Commands, failing tracks, pause, seek, volume, configuration and exclusive
// use of the playback core, with made-up tracks and a hand-driven output.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Engine/ReplayGain.h"
#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"

using namespace quavel;
using namespace quavel::test;

namespace {

struct PlaybackCoreTest : ::testing::Test {
    void SetUp() override { useSpanish(); }
    // A ten-second track playing from its start, `heard` frames of it rendered.
    FakeTrackShape playTenSeconds(int64_t heard) {
        FakeTrackShape shape;
        shape.frames = 441000;
        h.start();
        h.core->setQueue({h.track("a.flac", shape)});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        h.render(heard);
        return shape;
    }
    CoreHarness h;
};

}  // namespace

TEST_F(PlaybackCoreTest, PlaysATrackExactlyAndStopsAtTheEndOfTheQueue) {
    FakeTrackShape shape;
    h.start();
    h.core->setQueue({h.track("a.flac", shape)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    // The output starts once 0.25 s is buffered.
    EXPECT_GE(h.core->status().bufferFill * ringCapacityFor(44100), 44100 * 0.25);
    auto st = h.core->status();
    EXPECT_TRUE(st.playing);
    EXPECT_EQ(st.index, 0);
    EXPECT_DOUBLE_EQ(st.position, 0);
    EXPECT_DOUBLE_EQ(st.duration, 20000 / 44100.0);
    h.render(10000);
    EXPECT_DOUBLE_EQ(h.core->status().position, 10000 / 44100.0);
    h.render(10000);
    EXPECT_EQ(h.port->capturesCopy().at(0), expectedFrames(shape, 0, 20000));
    // Once the last frame is heard the engine stops and reports nothing loaded.
    eventually([&] { return !h.core->status().index; });
    st = h.core->status();
    EXPECT_FALSE(st.playing);
    EXPECT_EQ(st.underruns, 0u);
    EXPECT_DOUBLE_EQ(st.position, 0);
}

TEST_F(PlaybackCoreTest, FailingTracksAreSkippedOneReportEach) {
    struct Case {
        const char* name;
        int missing;        // entries that cannot open before the playable one
        bool device;
        bool playableLast;
    };
    const Case cases[] = {
        {"two missing, then one that plays", 2, true, true},
        {"a long queue of missing files ends in a stop", 5000, true, false},
        {"no device: each entry fails once, nothing is opened", 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.start();
        if (!c.device) h.core->setConfig(CoreConfig{});
        std::vector<Track> queue;
        for (int i = 0; i < c.missing; ++i) {
            Track t;
            t.path = "missing" + std::to_string(i) + ".flac";
            t.title = "Perdida " + std::to_string(i);
            queue.push_back(t);
        }
        if (c.playableLast) queue.push_back(h.track("ok.flac", FakeTrackShape{}));
        h.core->setQueue(queue);
        h.core->send(CoreCommand::play(0, 0));
        const int64_t reports = c.missing + ((c.playableLast && !c.device) ? 1 : 0);
        eventually([&] { return h.core->status().errorSerial == reports; });
        if (c.device && c.playableLast) {
            h.waitRunning();
            EXPECT_EQ(h.core->status().index, c.missing);
            EXPECT_DOUBLE_EQ(h.core->status().position, 0);
            EXPECT_EQ(*h.core->status().error, "Perdida 1: No se puede abrir missing1.flac");
        } else {
            eventually([&] { return h.openCount() == size_t(c.device ? reports : 0); });
            const auto st = h.core->status();
            EXPECT_FALSE(st.playing);
            // The status stays on the entry that failed last: the queue holds nothing after it.
            EXPECT_EQ(st.index, int(queue.size()) - 1);
            EXPECT_EQ(st.trackID, queue.back().id);
            if (!c.device) {
                EXPECT_EQ(*st.error, "ok.flac: No hay dispositivo de salida seleccionado");
            }
        }
        h.core->shutdown();
        EXPECT_EQ(h.core->status().errorSerial, reports);
    }
}

TEST_F(PlaybackCoreTest, CommandsRunInOrderAndSeekWhilePausedKeepsThePause) {
    FakeTrackShape shape;
    shape.frames = 441000;
    h.start();
    h.core->setQueue({h.track("a.flac", shape)});
    h.core->send(CoreCommand::play(0, 0));
    h.core->send(CoreCommand::pause(true));
    h.core->send(CoreCommand::seek(3.5));
    h.core->send(CoreCommand::play(7, 0));  // beyond the queue: changes nothing
    h.waitRunning();
    // The output may start before the decode thread has taken the later commands.
    eventually([&] {
        const auto s = h.core->status();
        return s.paused && s.position == 3.5;
    });
    auto st = h.core->status();
    EXPECT_TRUE(st.paused);
    EXPECT_EQ(st.index, 0);
    EXPECT_DOUBLE_EQ(st.position, 3.5);
    // Paused output renders silence and consumes nothing.
    ASSERT_TRUE(h.port->render(512));
    EXPECT_DOUBLE_EQ(h.core->status().position, 3.5);
    h.core->send(CoreCommand::pause(false));
    eventually([&] { return !h.core->status().paused; });
    h.render(1000);
    const auto cap = h.port->capturesCopy().back();
    const auto want = expectedFrames(shape, int64_t(3.5 * 44100), int64_t(3.5 * 44100) + 1000);
    ASSERT_GE(cap.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), cap.end() - std::ptrdiff_t(want.size())));
    // A play command (unlike a seek in place) ends a pause.
    h.core->send(CoreCommand::pause(true));
    h.core->send(CoreCommand::play(0, 1));
    eventually([&] { return h.core->status().position == 1.0; });
    EXPECT_FALSE(h.core->status().paused);
}

TEST_F(PlaybackCoreTest, ASeekAfterTheQueueShrankKeepsPlayingTheActiveTrack) {
    FakeTrackShape shape;
    shape.frames = 200000;
    h.start();
    h.core->setQueue({h.track("a.flac", shape), h.track("b.flac", shape)});
    h.core->send(CoreCommand::play(1, 0));
    h.waitRunning();
    h.core->setQueue({});
    h.core->send(CoreCommand::seek(2));
    eventually([&] { return h.core->status().position == 2.0; });
    h.waitRunning();
    h.render(4410);
    const auto st = h.core->status();
    EXPECT_EQ(st.index, 1);
    EXPECT_TRUE(st.playing);
    EXPECT_DOUBLE_EQ(st.position, 2.1);
}

TEST_F(PlaybackCoreTest, StatusRightAfterPlayReportsTheStartPosition) {
    FakeTrackShape shape;
    shape.frames = 44100 * 40;
    h.start();
    h.core->setQueue({h.track("a.flac", shape)});
    h.core->send(CoreCommand::play(0, 30));
    eventually([&] { return h.core->status().index.has_value(); });
    EXPECT_DOUBLE_EQ(h.core->status().position, 30);
    h.waitRunning();
    h.render(100);
    EXPECT_EQ(h.port->capturesCopy().back(), expectedFrames(shape, 30 * 44100, 30 * 44100 + 100));
}

TEST_F(PlaybackCoreTest, ReplayGainFollowsTheSettings) {
    struct Case {
        ReplayGainMode mode;
        std::optional<double> rgTrack, rgAlbum;
        double preamp;
        bool dop;
        double dB;
    };
    const Case cases[] = {
        {ReplayGainMode::album, -6.5, std::nullopt, 2, false, -4.5},   // album falls back to track
        {ReplayGainMode::track, -3, -8, 0, false, -3},
        {ReplayGainMode::album, -3, -8, 1, false, -7},
        {ReplayGainMode::track, 0.0, -8, 3, false, 0},                 // exactly 0 dB: no preamp
        {ReplayGainMode::off, -3, -8, 0, false, 0},
        {ReplayGainMode::track, -3, -8, 0, true, 0},                   // DoP is never scaled
        {ReplayGainMode::track, std::nullopt, std::nullopt, 5, false, 0},
        {ReplayGainMode::track, 300, -8, 0, false, -8},                // out of range: absent, falls back
        {ReplayGainMode::album, -3, 1e300, 0, false, -3},
        {ReplayGainMode::track, -60.5, std::nullopt, 0, false, 0},
        {ReplayGainMode::track, 24, std::nullopt, 0, false, 24},       // the bounds themselves apply
        {ReplayGainMode::track, -60, std::nullopt, 0, false, -60},
    };
    for (const auto& c : cases) {
        Track t;
        t.rgTrack = c.rgTrack;
        t.rgAlbum = c.rgAlbum;
        CoreConfig cfg;
        cfg.replayGain = c.mode;
        cfg.replayGainPreampDB = c.preamp;
        const auto rg = ReplayGain::forTrack(t, cfg, c.dop);
        EXPECT_DOUBLE_EQ(rg.dB, c.dB);
        EXPECT_FLOAT_EQ(rg.factor, float(std::pow(10.0, c.dB / 20)));
    }
    Track onlyTrackGain;
    onlyTrackGain.rgTrack = -6.5;
    CoreConfig album;
    album.replayGain = ReplayGainMode::album;
    album.replayGainPreampDB = 2;
    EXPECT_NEAR(ReplayGain::forTrack(onlyTrackGain, album, false).factor, 0.596, 0.001);
}

TEST_F(PlaybackCoreTest, VolumeAndReplayGainScaleWhatIsHeard) {
    struct Case {
        const char* name;
        float volume;
        bool bitExact;
        double rgDB;  // 0: ReplayGain off
        bool exact;
    };
    const Case cases[] = {
        {"unity, bit-exact wish", 1.0f, true, 0, true},
        {"0.99995 counts as unity", 0.99995f, true, 0, true},
        {"0.9998 does not", 0.9998f, true, 0, false},
        {"half volume", 0.5f, true, 0, false},
        {"ReplayGain -6 dB", 1.0f, true, -6, false},
    };
    FakeTrackShape shape;
    shape.frames = 30000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.start();
        Track t = h.track("a.flac", shape);
        if (c.rgDB != 0) {
            t.rgTrack = c.rgDB;
            CoreConfig cfg;
            cfg.device = h.device;
            cfg.replayGain = ReplayGainMode::track;
            h.core->setConfig(cfg);
        }
        h.core->setVolume(c.volume, c.bitExact);
        h.core->setQueue({t});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        EXPECT_DOUBLE_EQ(h.core->status().replayGainDB, c.rgDB);  // before the end, which unloads the track
        h.render(30000);
        const auto cap = h.port->capturesCopy().at(0);
        const auto ref = expectedFrames(shape, 0, 30000);
        EXPECT_EQ(cap == ref, c.exact);
        if (c.rgDB != 0) {
            const float g = float(std::pow(10.0, c.rgDB / 20));
            EXPECT_FLOAT_EQ(cap[40000], ref[40000] * g);
        }
        if (c.volume == 0.5f) { EXPECT_FLOAT_EQ(cap.back(), ref.back() * 0.5f); }  // after the ramp
    }
}

TEST_F(PlaybackCoreTest, OnlyOutputSettingsRebuildARunningOutput) {
    const FakeTrackShape shape = playTenSeconds(4410);
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.crossfadeSeconds = 4;
    cfg.replayGain = ReplayGainMode::album;
    cfg.chainVersion = 3;
    h.core->setConfig(cfg);
    h.render(4410);
    EXPECT_EQ(h.port->configsCopy().size(), 1u);
    cfg.dsdGainDB = 6;
    h.core->setConfig(cfg);
    eventually([&] { return h.port->configsCopy().size() == 2; });
    h.waitRunning();
    EXPECT_NEAR(h.core->status().position, 0.2, 0.03);  // goes on from where it was
    h.render(441);
    const auto pos = h.core->status().position;
    const auto cap = h.port->capturesCopy().back();
    const auto from = int64_t(std::llround(pos * 44100)) - 441;
    EXPECT_EQ(cap, expectedFrames(shape, from, from + 441));
}

TEST_F(PlaybackCoreTest, ADeviceChangeWhileStoppedSendsNothing) {
    h.start();
    h.core->setQueue({h.track("a.flac", FakeTrackShape{})});
    AudioDevice other = h.device;
    other.uid = "fake:other";
    other.id = 0;
    other.name = "Other";
    other.id = h.backend.add(other);
    CoreConfig cfg;
    cfg.device = other;
    h.core->setConfig(cfg);
    // Idle: no command waits and the decode thread rests, so a reconfiguration
    // would have happened by now.
    eventually([&] { return h.core->idle(); });
    EXPECT_TRUE(h.port->configsCopy().empty());
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    EXPECT_EQ(h.port->configsCopy().at(0).device, other.id);
    EXPECT_EQ(h.core->status().output.deviceName, "Other");
}

TEST_F(PlaybackCoreTest, ExclusiveUseAndRateSwitching) {
    struct Case {
        const char* name;
        std::string transport;
        bool exclusive, autoRate;
        double trackRate;
        double nominalBefore;
        bool hog;
        int rateWrites;
        double deviceRate;
    };
    const Case cases[] = {
        {"USB, exclusive, 96 kHz", "USB", true, true, 96000, 48000, true, 1, 96000},
        {"Bluetooth takes neither", "Bluetooth", true, true, 96000, 48000, false, 0, 48000},
        // Before, a sound server's stream was opened at 48 kHz and converted here.
        {"a sound server takes the track's rate", "Virtual", true, true, 44100, 48000, false, 1, 44100},
        {"same rate: no write", "USB", true, true, 44100, 44100, true, 0, 44100},
        {"rate switching off", "USB", false, false, 96000, 48000, false, 0, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHarness h;
        h.device.transport = c.transport;
        h.backend.device(h.device.id).info.transport = c.transport;
        h.backend.device(h.device.id).nominal = c.nominalBefore;
        h.start();
        CoreConfig cfg;
        cfg.device = h.device;
        cfg.exclusive = c.exclusive;
        cfg.autoRate = c.autoRate;
        h.core->setConfig(cfg);
        FakeTrackShape shape;
        shape.rate = c.trackRate;
        h.core->setQueue({h.track("a.flac", shape)});
        h.core->send(CoreCommand::play(0, 0));
        h.waitRunning();
        const auto out = h.core->status().output;
        EXPECT_EQ(out.exclusive, c.hog);
        EXPECT_EQ(h.backend.rateWrites, c.rateWrites);
        EXPECT_DOUBLE_EQ(out.deviceRate, c.deviceRate);
        EXPECT_DOUBLE_EQ(out.streamRate, c.trackRate);
        EXPECT_FALSE(out.hogFailed);
        h.core->send(CoreCommand::stop());
        eventually([&] { return !h.core->status().playing; });
        EXPECT_EQ(h.backend.hogOwner(h.device.id), -1);  // stop gives exclusive use back
    }
}

TEST_F(PlaybackCoreTest, HogLeavesTheOldDeviceAndShutdownRestoresFirstRates) {
    AudioDevice other = h.device;
    other.uid = "fake:other";
    other.id = 0;
    other.id = h.backend.add(other);
    h.backend.device(h.device.id).nominal = 48000;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.exclusive = true;
    h.core->setConfig(cfg);
    FakeTrackShape slow;
    slow.frames = 441000;
    FakeTrackShape fast = slow;
    fast.rate = 96000;
    h.core->setQueue({h.track("a.flac", slow), h.track("b.flac", fast)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.core->send(CoreCommand::play(1, 0));
    eventually([&] { return h.core->status().output.streamRate == 96000; });
    EXPECT_EQ(h.backend.hogOwner(h.device.id), int(getpid()));
    // A new device while playing: the old one is given back at once.
    cfg.device = other;
    h.core->setConfig(cfg);
    eventually([&] { return h.core->status().output.deviceUID == "fake:other"; });
    EXPECT_EQ(h.backend.hogOwner(h.device.id), -1);
    EXPECT_EQ(h.backend.hogOwner(other.id), int(getpid()));
    h.core->shutdown();
    EXPECT_EQ(h.backend.hogOwner(other.id), -1);
    EXPECT_EQ(h.backend.readNominalRate(h.device.id), 48000);
    EXPECT_FALSE(h.port->isInitialized());
}

TEST_F(PlaybackCoreTest, ALongCopyNeverHoldsUpPauseOrStop) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> resolves{0};
    h.source.shouldCache = [](const std::string& p) { return p == "far.flac"; };
    h.source.isNetwork = [](const std::string& p) { return p == "far.flac"; };
    h.source.resolve = [&](const std::string& p) {
        ++resolves;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        return std::pair<std::string, bool>{p, true};
    };
    h.start();
    FakeTrackShape shape;
    shape.frames = 441000;
    Track far = h.track("far.flac", shape);
    far.title = "Lejana";
    h.core->setQueue({h.track("near.flac", shape), far});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.core->send(CoreCommand::play(1, 0));
    eventually([&] { return h.core->status().loading.has_value(); });
    EXPECT_EQ(*h.core->status().loading, "Copiando «Lejana» a la caché local…");
    h.core->send(CoreCommand::pause(true));
    eventually([&] { return h.core->status().paused; });
    EXPECT_EQ(h.core->status().index, 0);  // the running output goes on with what it has
    h.core->send(CoreCommand::stop());
    eventually([&] { return !h.core->status().playing; });
    EXPECT_FALSE(h.core->status().loading);
    EXPECT_EQ(h.core->status().errorSerial, 0);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Once copied, the track plays from the cache.
    h.core->send(CoreCommand::play(1, 0));
    h.waitRunning();
    const auto st = h.core->status();
    EXPECT_TRUE(st.sourceCached);
    EXPECT_TRUE(st.sourceNetwork);
    EXPECT_EQ(resolves.load(), 2);
}

TEST_F(PlaybackCoreTest, MetersReadOneToEightChannels) {
    h.start();
    EXPECT_EQ(h.core->peaks(0).size(), 1u);
    EXPECT_EQ(h.core->peaks(12).size(), 8u);
    EXPECT_EQ(h.core->meanSquares(0).size(), 1u);
    std::vector<float> scope(10000, 7.0f);
    h.core->copyScope(scope);
    EXPECT_EQ(scope[8191], 0.0f);
    EXPECT_EQ(scope[8192], 7.0f);
}

TEST_F(PlaybackCoreTest, AReadErrorEndsTheTrackWithOneReport) {
    FakeTrackShape bad;
    bad.failReadAt = 10000;
    FakeTrackShape good;
    good.seed = 2;
    h.start();
    h.core->setQueue({h.track("bad.flac", bad), h.track("good.flac", good)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(8192 + 20000);
    EXPECT_EQ(h.core->status().errorSerial, 1);
    EXPECT_EQ(*h.core->status().error, "Error de lectura: dañado");
    auto want = expectedFrames(bad, 0, 8192);
    const auto second = expectedFrames(good, 0, 20000);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(h.port->capturesCopy().at(0), want);
}

TEST_F(PlaybackCoreTest, AnOutputThatCannotStartIsReported) {
    h.start();
    h.port->failStart = true;
    h.core->setQueue({h.track("a.flac", FakeTrackShape{})});
    h.core->send(CoreCommand::play(0, 0));
    eventually([&] { return h.core->status().errorSerial == 1; });
    EXPECT_EQ(h.core->status().error->rfind("No se pudo iniciar la salida: ", 0), 0u);
    EXPECT_FALSE(h.core->status().playing);
}

TEST_F(PlaybackCoreTest, ShutdownEndsTheDecodeThreadBeforeGivingTheDeviceBack) {
    h.backend.device(h.device.id).nominal = 48000;
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.exclusive = true;
    h.core->setConfig(cfg);
    FakeTrackShape shape;
    shape.rate = 96000;
    h.core->setQueue({h.track("a.flac", shape)});
    h.core->send(CoreCommand::play(0, 0));
    h.core->shutdown();  // whether or not the play ran, nothing may follow the release
    // shutdown() returns once the decode thread has ended and the device is back.
    EXPECT_EQ(h.backend.hogOwner(h.device.id), -1);
    EXPECT_EQ(h.backend.readNominalRate(h.device.id), 48000);
    EXPECT_FALSE(h.port->isRunning());
    EXPECT_FALSE(h.port->isInitialized());
    h.core->send(CoreCommand::play(0, 0));  // after shutdown: ignored, no thread is left to run it
    EXPECT_FALSE(h.core->idle());            // it stays queued
    EXPECT_FALSE(h.port->isInitialized());
}

TEST_F(PlaybackCoreTest, TheNextTwoEntriesArePrefetchedAfterEachStart) {
    std::mutex m;
    std::vector<std::vector<std::string>> asked;
    h.source.prefetch = [&](const std::vector<std::string>& paths) {
        std::lock_guard lock(m);
        asked.push_back(paths);
    };
    h.start();
    FakeTrackShape shape;
    shape.frames = 5000;
    h.core->setQueue({h.track("a.flac", shape), h.track("b.flac", shape), h.track("c.flac", shape),
                      h.track("d.flac", shape)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.waitBuffered(5000 + 4096);  // joined b gaplessly
    std::lock_guard lock(m);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::vector<std::string>{"b.flac", "c.flac"}));
    EXPECT_EQ(asked[1], (std::vector<std::string>{"c.flac", "d.flac"}));
}

TEST_F(PlaybackCoreTest, DoPNeverReachesADeviceWhoseRateDidNotSettle) {
    h.outputPace = 50;
    h.backend.device(h.device.id).settle = [](double) { return 48000.0; };  // stays where it was
    h.start(/*realOutput=*/true);
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.dsdMode = DSDOutputMode::dop;
    h.core->setConfig(cfg);
    FakeTrackShape dsd;
    dsd.rate = 176400;
    dsd.frames = 176400;
    dsd.dop = true;
    h.core->setQueue({h.track("a.dsf", dsd)});
    h.core->send(CoreCommand::play(0, 0));
    // Judged on what stays once the track has played: at this pace "playing"
    // lasts a few milliseconds, which a poll on a busy machine can miss.
    h.backend.waitForFrames(4800);
    eventually([&] { return h.core->idle(); });
    const auto st = h.core->status();
    EXPECT_FALSE(st.output.isDoP);
    EXPECT_TRUE(st.output.rateSwitchFailed);
    EXPECT_EQ(st.errorSerial, 0);
    for (const auto& stream : h.backend.streams()) EXPECT_FALSE(stream.request.exact);  // no DoP stream opened
    EXPECT_EQ(h.openCount(), 2u);  // DoP first, then PCM
    h.core->shutdown();
}

TEST_F(PlaybackCoreTest, AnOutputThatCannotStartAfterASeekStopsThereAndPlayGoesOnFromThere) {
    const FakeTrackShape shape = playTenSeconds(8192);
    // The device stops answering: the seek's new start fails.
    h.port->locked([&] { h.port->failStart = true; });
    h.core->send(CoreCommand::seek(5));
    eventually([&] { return h.core->status().errorSerial == 1; });
    eventually([&] { return !h.core->status().playing; });  // before, a silent "playing" for good
    auto st = h.core->status();
    EXPECT_EQ(st.error->rfind("No se pudo iniciar la salida: ", 0), 0u);
    EXPECT_EQ(st.index, 0);
    EXPECT_DOUBLE_EQ(st.position, 5);

    // Once it answers, Play goes on from that position.
    h.port->locked([&] { h.port->failStart = false; });
    h.core->send(CoreCommand::play(*st.index, st.position));
    h.waitRunning();
    h.render(4096);
    EXPECT_TRUE(h.core->status().playing);
    const auto captures = h.port->capturesCopy();
    const auto& last = captures.back();
    EXPECT_EQ(std::vector<float>(last.end() - 4096 * 2, last.end()), expectedFrames(shape, 220500, 220500 + 4096));
}

TEST_F(PlaybackCoreTest, AnOutputThatStopsAnsweringIsWaitedForSaidOnceAndPlaysOnFromThePositionWhenItAnswers) {
    const FakeTrackShape shape = playTenSeconds(8192);
    // The stall watch says it waits; then a call to the device is given up.
    h.port->tell(OutputEvent::waits);
    eventually([&] { return h.core->status().errorSerial == 1; });
    const std::string waiting = h.core->status().error.value_or("");
    EXPECT_NE(waiting.find("«Fake DAC»"), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("Quavel la espera"), std::string::npos) << waiting;
    int asked = 0;
    h.port->locked([&] {
        h.port->answering = false;
        h.port->error = OutputError::unanswered();
        asked = h.port->answerAsks;
    });
    // Asked twice whether it answers: the core waits for it.
    eventually([&] {
        int now = 0;
        h.port->locked([&] { now = h.port->answerAsks; });
        return now >= asked + 2;
    });
    auto st = h.core->status();
    EXPECT_EQ(st.errorSerial, 1) << st.error.value_or("");  // one wait, one report
    EXPECT_EQ(st.error, waiting);
    EXPECT_FALSE(st.playing);
    EXPECT_EQ(h.port->configsCopy().size(), 1u);

    // It answers again: playback goes on by itself from where it stood.
    h.port->locked([&] { h.port->answering = true; });
    eventually([&] { return h.port->configsCopy().size() == 2; });
    h.waitRunning();
    h.render(4096);
    const auto captures = h.port->capturesCopy();
    EXPECT_EQ(captures.back(), expectedFrames(shape, 8192, 8192 + 4096));
    // Its sound going clears the wait's report.
    h.port->tell(OutputEvent::soundGoes);
    eventually([&] { return !h.core->status().error; });
}

// The status says that an output is waited for only while playback waits on
// it: when the queue ends, a Stop comes, or another output is chosen while it
// does not answer, the words go. Before, they stayed after the queue's end.
TEST_F(PlaybackCoreTest, WhatIsSaidOfAnOutputWaitedForGoesWhenPlaybackEndsThere) {
    enum class Ending { queueEnds, stop, otherOutput, pausedWhileItDoesNotAnswer, pausedWhileTheStreamIsKept };
    for (const Ending ending : {Ending::queueEnds, Ending::stop, Ending::otherOutput, Ending::pausedWhileItDoesNotAnswer,
                                Ending::pausedWhileTheStreamIsKept}) {
        SCOPED_TRACE("ending " + std::to_string(int(ending)));
        CoreHarness run;
        FakeTrackShape shape;
        run.start();
        run.core->setQueue({run.track("a.flac", shape)});
        run.core->send(CoreCommand::play(0, 0));
        run.waitRunning();
        run.render(4096);
        run.port->tell(OutputEvent::waits);
        eventually([&] { return run.core->status().error.has_value(); });
        switch (ending) {
        case Ending::queueEnds:
            // It took the rest at once as it ran again, too fast to be heard playing.
            run.render(shape.frames - 4096);
            eventually([&] { return !run.core->status().index; });
            break;
        case Ending::stop:
            run.core->send(CoreCommand::stop());
            eventually([&] { return !run.core->status().playing; });
            break;
        case Ending::otherOutput: {
            run.port->locked([&] {
                run.port->answering = false;
                run.port->error = OutputError::unanswered();
            });
            eventually([&] { return !run.core->status().playing; });
            AudioDevice other = run.device;
            other.uid = "fake:other";
            other.name = "Otra";
            other.id = run.backend.add(other);
            run.core->chooseDevice(other);
            break;
        }
        case Ending::pausedWhileItDoesNotAnswer:
            // A pause ends the wait: nothing goes on by itself when the output answers.
            run.port->locked([&] {
                run.port->answering = false;
                run.port->error = OutputError::unanswered();
            });
            eventually([&] { return !run.core->status().playing; });
            run.core->send(CoreCommand::pause(true));
            break;
        case Ending::pausedWhileTheStreamIsKept:
            // The stall watch's wait, its stream held by the pause: the words
            // go as well (before, they stayed through the pause and after).
            run.core->send(CoreCommand::pause(true));
            break;
        }
        eventually([&] { return !run.core->status().error; });
        EXPECT_FALSE(run.core->status().error) << run.core->status().error.value_or("");
    }
}

// Next, Previous, a seek, a first Play, a rebuild or a change of format that
// meets an output whose open is not answered in time (a sound server that
// stopped) waits for it as for a stalled one, and says so; once it answers,
// playback goes on from the entry and the place asked. Before, playback
// stopped for good: "Can't open the output", or "Could not start the output".
TEST_F(PlaybackCoreTest, ACommandThatMeetsAnOutputNotAnsweringWaitsForItAndPlaysOnFromThePlaceAsked) {
    enum class Met { next, previous, seek, firstPlay, rebuild, formatChange };
    struct Case {
        Met met;
        const char* name;
        int index;     // the entry that plays once the output answers
        int64_t from;  // from this frame of it
    };
    const int64_t rebuiltAt = int64_t(std::floor(8192.0 / 44100 * 44100));
    for (const Case c : {Case{Met::next, "next", 1, 0}, Case{Met::previous, "previous", 0, 0},
                         Case{Met::seek, "seek", 0, 5 * 44100}, Case{Met::firstPlay, "first play", 1, 2 * 44100},
                         Case{Met::rebuild, "rebuild", 0, rebuiltAt}, Case{Met::formatChange, "change of format", 1, 0}}) {
        SCOPED_TRACE(c.name);
        CoreHarness run;
        FakeTrackShape first, second;
        first.frames = c.met == Met::formatChange ? 20000 : 441000;
        second.frames = 441000;
        second.seed = 2;
        if (c.met == Met::formatChange) second.rate = 48000;
        run.start();
        run.core->setQueue({run.track("a.flac", first), run.track("b.flac", second)});
        auto doesNotAnswer = [&] {
            run.port->locked([&] {
                run.port->openUnanswered = true;
                run.port->answering = false;
            });
        };
        if (c.met == Met::firstPlay) {
            doesNotAnswer();
            run.core->send(CoreCommand::play(1, 2));
        } else {
            run.core->send(CoreCommand::play(c.met == Met::previous ? 1 : 0, 0));
            run.waitRunning();
            run.render(8192);
            doesNotAnswer();
            switch (c.met) {
            case Met::next: run.core->send(CoreCommand::play(1, 0)); break;
            case Met::previous: run.core->send(CoreCommand::play(0, 0)); break;
            case Met::seek: run.core->send(CoreCommand::seek(5)); break;
            case Met::rebuild: run.core->send(CoreCommand::reconfigure()); break;
            case Met::formatChange: run.render(first.frames - 8192); break;
            case Met::firstPlay: break;
            }
        }
        // Waited for, and said so, where it stands.
        eventually([&] { return run.core->status().error.has_value(); });
        CoreStatus st = run.core->status();
        EXPECT_NE(st.error.value_or("").find("Quavel la espera y seguirá sola cuando vuelva"), std::string::npos)
            << st.error.value_or("");
        EXPECT_TRUE(st.awaitingDevice);
        EXPECT_FALSE(st.playing);
        EXPECT_EQ(st.index, c.index);
        EXPECT_NEAR(st.position, double(c.from) / 44100, 1e-3);
        const size_t configured = run.port->configsCopy().size();
        int asked = 0;
        run.port->locked([&] { asked = run.port->answerAsks; });
        eventually([&] {
            int now = 0;
            run.port->locked([&] { now = run.port->answerAsks; });
            return now >= asked + 2;
        });
        EXPECT_EQ(run.port->configsCopy().size(), configured);  // not tried again while it does not answer

        // It answers: playback goes on by itself, from the entry and the place asked.
        run.port->locked([&] {
            run.port->openUnanswered = false;
            run.port->answering = true;
        });
        eventually([&] { return run.port->configsCopy().size() > configured; });
        run.waitRunning();
        run.render(4096);
        const auto captures = run.port->capturesCopy();
        EXPECT_EQ(captures.back(), expectedFrames(c.index == 0 ? first : second, c.from, c.from + 4096));
        st = run.core->status();
        EXPECT_TRUE(st.playing);
        // The wait said lasts until the sound goes on.
        EXPECT_TRUE(st.awaitingDevice);
        run.port->tell(OutputEvent::soundGoes);
        eventually([&] { return !run.core->status().error && !run.core->status().awaitingDevice; });
    }
}

TEST_F(PlaybackCoreTest, AnOutputsErrorNamesItAndGoesWhenAnotherOutputPlays) {
    AudioDevice server;
    server.uid = "fake:server";
    server.name = "Servidor";
    server.transport = "Virtual";
    server.outputChannels = 2;
    server.rateRanges = {{44100, 44100}};
    server.sampleRates = {44100};
    server.id = h.backend.add(server);
    h.start();
    CoreConfig onServer, onDac;
    onServer.device = server;
    onDac.device = h.device;
    h.core->setConfig(onServer);
    h.core->setQueue({h.track("a.flac", FakeTrackShape{})});
    // The server's open fails; the user chose the DAC while it was under way:
    // the later choice wins, the DAC plays and nothing is said of the server.
    h.port->locked([&] {
        h.port->failOpen = true;
        h.port->beforeConfigure = [&] { h.core->setConfig(onDac); };
    });
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    eventually([&] { return h.core->status().playing; });
    EXPECT_EQ(h.port->configsCopy().back().device, h.device.id);
    EXPECT_EQ(h.core->status().errorSerial, 0);

    // A stall of the DAC names the DAC.
    h.render(4096);
    h.port->locked([&] { h.port->error = OutputError::stalled(); });
    eventually([&] { return h.core->status().errorSerial == 1; });
    EXPECT_NE(h.core->status().error->find("«Fake DAC»"), std::string::npos) << *h.core->status().error;

    // The server, still chosen when its open fails, is named, not the DAC.
    h.core->setConfig(onServer);
    h.port->locked([&] { h.port->failOpen = true; });
    h.core->send(CoreCommand::play(0, 0));
    eventually([&] { return h.core->status().errorSerial == 2; });
    const std::string failed = h.core->status().error.value_or("");
    EXPECT_NE(failed.find("«Servidor»"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("Fake DAC"), std::string::npos) << failed;

    // The DAC plays: what was said of the server goes.
    h.core->setConfig(onDac);
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    eventually([&] { return h.core->status().errorSerial == 3; });
    EXPECT_FALSE(h.core->status().error);
}

namespace {

// Times the decode threads of this process went to sleep so far.
long decodeThreadSleeps() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Quavel.decode") continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
    }
    return total;
}

}  // namespace

TEST_F(PlaybackCoreTest, PausedBeforeTheQueuesLastFramesTheDecodeThreadSleepsUntilACommand) {
    FakeTrackShape shape;
    h.start();
    h.core->setQueue({h.track("a.flac", shape)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(10000);  // the rest is in the ring: the decode thread waits for it to be heard
    h.core->send(CoreCommand::pause(true));
    eventually([&] { return h.core->status().paused; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = decodeThreadSleeps();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(decodeThreadSleeps() - before, 2);  // it polled every 4 ms: about 75

    h.core->send(CoreCommand::pause(false));
    eventually([&] { return !h.core->status().paused; });
    h.render(10000);
    eventually([&] { return !h.core->status().playing; });
    EXPECT_EQ(h.port->capturesCopy().at(0), expectedFrames(shape, 0, 20000));
}
