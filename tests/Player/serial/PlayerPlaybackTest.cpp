// The player on the real engine and the real ALSA path: two generated FLAC
// tracks played through a recording `file` PCM with play, next, pause and
// seek, then a restart that restores the track and position from the queue
// file and settings; outputs that cannot be opened or take no audio.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "Engine/PlaybackCore.h"
#include "Player/CoreEngine.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "Platform/CallLimits.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PrivatePulse.h"
#include "support/RealPlayerStores.h"
#include "support/Tools.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

using Stores = test::RealPlayerStores;

std::unique_ptr<Player> makePlayer(Stores& s, std::unique_ptr<PlaybackEngine> engine = nullptr) {
    PlayerParts parts;
    parts.engine = std::move(engine);
    parts.settings = &s.settings;
    parts.queueStore = &s.queueStore;
    parts.stats = &s.stats;
    parts.listeningLog = &s.log;
    parts.radio = &s.radio;
    parts.deviceEvents = std::make_unique<test::NoDeviceEvents>();
    parts.runTimer = false;
    auto player = std::make_unique<Player>(std::move(parts));
    test::devicesListed(*player);
    return player;
}

// A folder for a test whose system `default` is the sink "nul" of `pulse`.
std::string onTheServersDefault(const test::PrivatePulse& pulse, const std::string& name) {
    const std::string dir = test::makeTempDir(name);
    test::writeCaptureDevices(test::makeTempDir("captures"));
    test::writePulseDefault(pulse.server(), "nul");
    return dir;
}

// Stores whose player plays on the system's `default`.
struct DefaultStores : Stores {
    explicit DefaultStores(const std::string& dir) : Stores(dir) { settings.set("deviceUID", "default"); }
};

// Ticks the player every 20 ms until `done` holds; false after `seconds`.
bool tickUntil(Player& p, const std::function<bool(const CoreStatus&)>& done, double seconds = 10) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < limit) {
        p.tick();
        QCoreApplication::processEvents();
        if (done(p.live().status())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(PlayerPlayback, PlayNextPauseSeekAndRestoreAfterARestart) {
    const std::string captures = test::makeTempDir("captures");
    const std::string dir = test::makeTempDir("playerplay");
    test::writeCaptureDevices(captures);
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 4), test::noiseFlacTrack(dir, 2, 6)};

    {
        Stores stores(dir);
        stores.settings.set("deviceUID", "quaveltest");
        auto player = makePlayer(stores);
        ASSERT_TRUE(player->currentDevice().has_value());

        player->play(tracks, 0);
        ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.index == 0 && s.position > 0.3; }));
        player->next();
        ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.index == 1 && s.position > 0.3; }));
        EXPECT_EQ(player->currentTrack()->id, 2);

        player->togglePlay();
        ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.paused; }));
        player->seek(2.5);
        ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.position >= 2.4 && s.position < 2.8; }));
        EXPECT_TRUE(player->live().status().paused);
        EXPECT_EQ(player->lastError(), std::nullopt);

        player->shutdown();
        EXPECT_TRUE(fs::exists(dir + "/queue.json"));
        stores.settings.flush();
    }
    // The recorder keeps the last stream opened on it: sound, not silence.
    const std::string captured = test::readFile(captures + "/cap_44100_S16_LE_2.raw");
    EXPECT_GT(captured.size(), 44100u);
    EXPECT_NE(captured.find_first_not_of('\0'), std::string::npos);

    Stores stores(dir);
    auto player = makePlayer(stores);
    ASSERT_EQ(player->queue().size(), 2u);
    ASSERT_TRUE(player->resumePoint().has_value());
    EXPECT_EQ(player->resumePoint()->first, 1);
    EXPECT_NEAR(player->resumePoint()->second, 2.5, 0.3);
    player->tick();
    EXPECT_EQ(player->live().status().trackID, 2);
    EXPECT_FALSE(player->live().status().playing);

    player->togglePlay();
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.index == 1; }));
    EXPECT_GE(player->live().status().position, 2.2);  // from the restored point, not the start
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.position > 2.6; }));
    EXPECT_FALSE(player->resumePoint().has_value());
    player->shutdown();
}

TEST(PlayerPlayback, AnOutputThatCannotOpenStopsAtTheFirstTrackAndSaysWhatToDo) {
    const std::string captures = test::makeTempDir("captures");
    const std::string dir = test::makeTempDir("playerdead");
    test::writeCaptureDevices(captures);
    test::writeDeadDefault();
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 1), test::noiseFlacTrack(dir, 2, 1),
                                       test::noiseFlacTrack(dir, 3, 1)};
    Stores stores(dir);
    stores.settings.set("deviceUID", "default");
    auto player = makePlayer(stores);
    ASSERT_EQ(player->currentDevice()->uid, "default");

    player->play(tracks, 0);
    // Before the fix each track failed in turn, ending with nothing loaded.
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.errorSerial > 0 && s.index; }));
    const CoreStatus status = player->live().status();
    EXPECT_EQ(status.errorSerial, 1);
    EXPECT_FALSE(status.playing);
    EXPECT_EQ(status.index, 0);  // the queue stays at the first track
    EXPECT_EQ(player->currentTrack()->id, 1);
    const std::string error = player->lastError().value_or("");
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "No se puede abrir la salida «default»: elige otra salida en Ruta de señal ▸ Salida");
    EXPECT_EQ(error.substr(error.find('\n') + 1, 14), "snd_pcm_open: ") << error;  // ALSA's own words

    // Another output, then Play: the first track plays.
    player->setDeviceUID("quaveltest");
    player->togglePlay();
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.index == 0; }));
    player->shutdown();
}

// The engine with a short watch over outputs that take no audio.
std::unique_ptr<PlaybackEngine> stallWatchedEngine(double seconds) {
    PlaybackCore::Services services;
    services.outputStallSeconds = seconds;
    return std::make_unique<CoreEngine>(std::make_unique<PlaybackCore>(std::move(services)));
}

// An output that takes no audio is waited for: the same output when it takes
// audio again. Before, playback stopped with "takes no audio: choose another
// output" once the stall watch ran out, and stayed stopped.
TEST(PlayerPlayback, AnOutputThatTakesNoAudioIsWaitedForAndSaysSo) {
    // The system's `default` is a sound server whose sink stays suspended: the
    // stream opens and is set up, and the server asks for no frame until the
    // sink goes on.
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul", "suspend-sink nul 1"});
    QUAVEL_NEED_PULSE(pulse);
    const std::string dir = onTheServersDefault(pulse, "playerstalled");
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 4), test::noiseFlacTrack(dir, 2, 2)};
    DefaultStores stores(dir);
    auto player = makePlayer(stores, stallWatchedEngine(1));
    ASSERT_EQ(player->currentDevice()->uid, "default");
    const std::string waits = "La salida «default» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.";

    player->play(tracks, 0);
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.errorSerial > 0; }));
    EXPECT_TRUE(player->live().status().playing);
    EXPECT_EQ(player->live().status().index, 0);
    EXPECT_EQ(player->lastError().value_or(""), waits);

    // The sink goes on: the track plays, and the message goes.
    ASSERT_EQ(test::runTool("pactl", {"-s", pulse.server(), "suspend-sink", "nul", "0"}, 10).exitCode, 0);
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.index == 0 && s.position > 0.5; }));
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return !s.error; }));
    EXPECT_EQ(player->lastError(), std::nullopt);

    // Suspended again, another output chosen while it waits: the track plays there.
    ASSERT_EQ(test::runTool("pactl", {"-s", pulse.server(), "suspend-sink", "nul", "1"}, 10).exitCode, 0);
    ASSERT_TRUE(tickUntil(*player, [&](const CoreStatus& s) { return s.error == waits; }));
    const double stood = player->live().status().position;
    player->setDeviceUID("quaveltest");
    ASSERT_TRUE(tickUntil(*player, [&](const CoreStatus& s) {
        return s.playing && s.index == 0 && s.position > stood + 0.2 && s.output.deviceUID == "quaveltest";
    }));
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return !s.error; }));
    player->shutdown();
}

TEST(PlayerPlayback, AnOutputThatTakesAudioFarSlowerThanItPlaysIsWaitedForAsOneThatTakesNone) {
    // A sound server stopped most of the time and let run a moment now and
    // then: it never goes as long as the watch without taking something, and
    // takes far less than it plays.
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    const std::string dir = onTheServersDefault(pulse, "playerslow");
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 30)};
    DefaultStores stores(dir);
    auto player = makePlayer(stores, stallWatchedEngine(4));

    player->play(tracks, 0);
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.position > 0.2; }));
    std::atomic<bool> done{false};
    std::thread throttle([&] {
        while (!done) {
            pulse.freeze(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            pulse.freeze(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    });
    // Before the fix the status said "playing" with no error while the
    // position crept on by a fraction of real time.
    const bool reported = tickUntil(*player, [](const CoreStatus& s) { return s.errorSerial > 0; }, 20);
    done = true;
    throttle.join();
    pulse.freeze(false);
    ASSERT_TRUE(reported);
    EXPECT_TRUE(player->live().status().playing);  // it waits for the output, which takes a little now and then
    EXPECT_EQ(player->lastError().value_or(""),
              "La salida «default» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.");
    player->shutdown();
}

TEST(PlayerPlayback, ASoundServerThatGoesAwayWhilePlayingIsReported) {
    // The stream starts and waits for the server to ask for more; the server
    // goes, as in a crash, before the watch over a device taking nothing runs out.
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul", "suspend-sink nul 1"});
    QUAVEL_NEED_PULSE(pulse);
    const std::string dir = onTheServersDefault(pulse, "playerserverdied");
    // Longer than the engine's ring, so the track is still being decoded.
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 5)};
    DefaultStores stores(dir);
    auto player = makePlayer(stores, stallWatchedEngine(2));

    player->play(tracks, 0);
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing; }));
    pulse.kill();
    // Before the fix the status went on saying "playing" with no error.
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.errorSerial > 0; }));
    EXPECT_FALSE(player->live().status().playing);
    EXPECT_EQ(player->live().status().index, 0);
    const std::string error = player->lastError().value_or("");
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "La salida «default» no recibe audio: elige otra salida en Ruta de señal ▸ Salida");
    EXPECT_EQ(error.substr(error.find('\n') + 1, 16), "snd_pcm_writei: ") << error;  // ALSA's own words
    player->shutdown();
}

// Play, or Next, on a sound server that stopped answering: the bar says at
// once that playback waits for the output. Before, nothing showed for the
// 5 s its open was waited for: "stopped" with no track, or the old track
// "playing". The first Play's wait is said as the server's ("no audio",
// waited for) once its first call is given up: a 44.1 kHz track on a server
// listed at 48 kHz first asks it for the track's rate. Before, that open was
// given up after its 5 s and the stream's open waited 5 s more on the same
// server, so the window and the API's status said it after 10 s.
TEST(PlayerPlayback, PlayAndNextOnAStoppedServerSayAtOnceThatTheyWaitForTheOutput) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    const std::string dir = onTheServersDefault(pulse, "playerwaits");
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 10), test::noiseFlacTrack(dir, 2, 10)};
    DefaultStores stores(dir);
    auto player = makePlayer(stores);
    ASSERT_TRUE(player->currentDevice());
    const std::string waits = "Esperando a la salida «" + player->currentDevice()->name + "»…";
    auto saysItWaits = [&] {
        const auto asked = std::chrono::steady_clock::now();
        const bool said = tickUntil(*player, [&](const CoreStatus& s) { return s.loading == waits; }, 1.0);
        return said ? std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count() : -1.0;
    };

    const std::string stalled = "La salida «" + player->currentDevice()->name +
                                "» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.";

    pulse.freeze(true);
    const auto pressed = std::chrono::steady_clock::now();
    player->play(tracks, 0);
    const double afterPlay = saysItWaits();
    const bool stallSaid = tickUntil(*player, [&](const CoreStatus&) { return player->lastError() == stalled; }, 20);
    const double stallAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    pulse.freeze(false);
    EXPECT_GE(afterPlay, 0) << "Play: " << player->live().status().loading.value_or("nothing said");
    EXPECT_LT(afterPlay, 0.5);
    EXPECT_TRUE(stallSaid) << player->lastError().value_or("nothing said");
    // Said once the first call was given up, not after a second one waited
    // its time too (the device listing's look at the server may be given up
    // beside the first, so the calls given up tell nothing).
    EXPECT_LT(stallAfter, 2 * limits::kDeviceOpenSeconds);
    ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.position > 0.3 && !s.loading; }, 20))
        << player->lastError().value_or("no error");

    pulse.freeze(true);
    player->next();
    const double afterNext = saysItWaits();
    pulse.freeze(false);
    EXPECT_GE(afterNext, 0) << "Next: " << player->live().status().loading.value_or("nothing said");
    EXPECT_LT(afterNext, 0.5);
    player->shutdown();
}

// A Pause and then a Play while the first open on a stopped server waits, in
// either order the engine may meet them: both taken up together once the open
// is given up (the Play takes the Pause back, and the start goes on waiting),
// or the Pause taken up first, ending the wait, and the Play sent as an
// unpause by a status that still showed the wait (it starts the entry again).
// Either way it plays once the server answers. Before, the Pause ended the
// wait, the Play found nothing to go on with, and nothing played.
TEST(PlayerPlayback, APlayAfterAPauseWhileAnOpenHangsPlaysOnceTheServerAnswers) {
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "taken up together" : "the Pause taken up first");
        test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
        QUAVEL_NEED_PULSE(pulse);
        const std::string dir = onTheServersDefault(pulse, "pausetakenback");
        const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 20)};
        DefaultStores stores(dir);
        auto player = makePlayer(stores);
        const std::string stalled = "La salida «" + player->currentDevice()->name +
                                    "» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.";
        const auto waitSaid = [&] {
            return tickUntil(*player, [&](const CoreStatus&) { return player->lastError() == stalled; }, 20);
        };

        pulse.freeze(true);
        player->play(tracks, 0);
        ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.awaitingDevice && !s.paused; }, 3));
        if (together) {
            player->pause();
            ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.paused; }, 3));
            player->resume();
            ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.awaitingDevice && !s.paused; }, 3));
            // Both are taken up once the open is given up, which is said.
            ASSERT_TRUE(waitSaid()) << player->lastError().value_or("nothing said");
        } else {
            ASSERT_TRUE(waitSaid()) << player->lastError().value_or("nothing said");
            player->pause();
            ASSERT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.paused && !s.awaitingDevice; }, 3));
            player->core().send(CoreCommand::pause(false));
        }
        pulse.freeze(false);
        EXPECT_TRUE(tickUntil(*player, [](const CoreStatus& s) { return s.playing && !s.paused && s.position > 0.3; }, 20))
            << player->lastError().value_or("no error");
        player->shutdown();
    }
}

TEST(PlayerPlayback, AnOutputChosenWhileTheLastOneHangsPlaysAndTheOneLeftSaysNothing) {
    // Two sound servers of the test's own; the first has stopped answering, as a hung one.
    test::PrivatePulse hung({"load-module module-null-sink sink_name=nul"});
    test::PrivatePulse other({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(hung);
    QUAVEL_NEED_PULSE(other);
    const std::string dir = test::makeTempDir("playerchosenlater");
    test::writeCaptureDevices(test::makeTempDir("captures"));
    test::writePulseDevice("quavelhung", hung.server(), "nul", "Quavel hung server");
    test::writePulseDevice("quavelother", other.server(), "nul", "Quavel other server");
    const std::vector<Track> tracks = {test::noiseFlacTrack(dir, 1, 10)};
    Stores stores(dir);
    stores.settings.set("deviceUID", "quavelhung");
    auto player = makePlayer(stores);
    ASSERT_EQ(player->currentDevice()->uid, "quavelhung");

    hung.freeze(true);
    player->play(tracks, 0);
    // The open on the stopped server is under way when the other output is chosen.
    tickUntil(*player, [](const CoreStatus&) { return false; }, 0.5);
    player->setDeviceUID("quavelother");
    // Before the fix: "stopped" with "Can't open the output" of the one left
    // once its open gave up, and nothing playing.
    const bool played = tickUntil(*player, [](const CoreStatus& s) { return s.playing && s.position > 0.3; }, 20);
    hung.freeze(false);
    ASSERT_TRUE(played) << player->lastError().value_or("no error");
    EXPECT_EQ(player->live().status().output.deviceUID, "quavelother");
    EXPECT_EQ(player->live().status().errorSerial, 0);
    EXPECT_EQ(player->lastError(), std::nullopt);
    player->shutdown();
}

}  // namespace
}  // namespace quavel
