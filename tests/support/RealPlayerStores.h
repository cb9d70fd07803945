#pragma once
// What a Player on the real engine needs in tests that play through the ALSA
// recorders: its stores in one folder on the system clock, no device events,
// and FLAC tracks made from noise. Header-only: for test programs that link
// the player.

#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "Platform/Clock.h"
#include "Platform/DeviceEvents.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Player/PlayerParts.h"
#include "Player/Radio.h"
#include "Records/Track.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "support/AudioFixtures.h"

namespace quavel::test {

class NoDeviceEvents : public DeviceEvents {
public:
    void start(std::function<void()>) override {}
};

struct RealPlayerStores {
    explicit RealPlayerStores(const std::string& dir)
        : settings(dir + "/settings.json"),
          queueStore(dir + "/queue.json", settings, Clock::system()),
          stats(dir + "/stats.json", Clock::system()),
          log(dir + "/listening.jsonl", Clock::system()),
          radio(settings, stats, Clock::system(), Random::system()) {}
    // The parts of a player on the real engine over these stores.
    PlayerParts playerParts(bool runTimer = true) {
        PlayerParts parts;
        parts.settings = &settings;
        parts.queueStore = &queueStore;
        parts.stats = &stats;
        parts.listeningLog = &log;
        parts.radio = &radio;
        parts.deviceEvents = std::make_unique<NoDeviceEvents>();
        parts.runTimer = runTimer;
        return parts;
    }

    Settings settings;
    QueueStore queueStore;
    PlayStats stats;
    ListeningLog log;
    Radio radio;
};

// Ticks the player (tests leave its timer off) and runs the event loop until
// `done` holds; false after `seconds`.
inline bool tickUntil(Player& p, const std::function<bool()>& done, double seconds = 15) {
    return QTest::qWaitFor(
        [&] {
            p.tick();
            return done();
        },
        int(seconds * 1000));
}

// Runs the event loop until the player's first device listing (read off the
// main thread) came: the choice of device at start-up is made on it. False
// after `seconds`.
inline bool devicesListed(Player& p, double seconds = 20) {
    return QTest::qWaitFor([&] { return !p.devices().empty(); }, int(seconds * 1000));
}

// A 16/44.1 stereo FLAC of noise, `seconds` long, as dir/t<id>.flac, titled "Pista <id>".
inline Track noiseFlacTrack(const std::string& dir, int64_t id, double seconds) {
    const std::string wav =
        makeNoiseWav(dir, "t" + std::to_string(id) + ".wav", 44100, 16, int64_t(seconds * 44100));
    Track t;
    t.id = id;
    t.path = dir + "/t" + std::to_string(id) + ".flac";
    runOk("flac", {"-s", "-f", "-o", t.path, wav});
    t.title = "Pista " + std::to_string(id);
    t.duration = seconds;
    t.codec = "FLAC";
    t.sampleRate = 44100;
    t.bitDepth = 16;
    t.channels = 2;
    t.lossless = true;
    std::error_code ignored;
    t.size = int64_t(std::filesystem::file_size(t.path, ignored));
    return t;
}

}  // namespace quavel::test
