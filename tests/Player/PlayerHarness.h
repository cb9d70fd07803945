#pragma once
// A Player on fakes: a scripted engine, fake devices and device events, a
// manual clock, and stores in a temporary folder. Header-only.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "Player/HardwareVolumeWriter.h"
#include "Player/PlaybackEngine.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "Platform/Clock.h"
#include "Platform/DeviceEvents.h"
#include "Platform/Settings.h"
#include "PlayerFakes.h"
#include "support/FakeDeviceBackend.h"
#include "support/InlineDeviceListing.h"
#include "support/RecordingRenderer.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

class FakeEngine : public PlaybackEngine {
public:
    std::vector<Track> queue;
    std::vector<CoreCommand> commands;
    std::vector<std::optional<AudioDevice>> chosen;  // the devices chooseDevice() was given
    std::vector<CoreConfig> configs;
    std::vector<std::pair<float, bool>> volumes;
    CoreStatus next;                 // what status() answers
    std::vector<float> nextPeaks{0, 0};
    std::vector<int> peakRequests;
    std::vector<float> nextMeanSquares{-1, -1};  // what meanSquares() answers
    std::vector<float> scope;                    // what copyScope() copies
    std::optional<LocalCacheMode> cacheMode;
    int queueSets = 0;
    bool shutDown = false;
    bool idleNow = false;  // what idle() answers
    std::vector<std::string>* journal = nullptr;  // shared call log across fakes

    void setQueue(const std::vector<Track>& q) override {
        queue = q;
        ++queueSets;
    }
    void send(const CoreCommand& c) override { commands.push_back(c); }
    void setConfig(const CoreConfig& c) override { configs.push_back(c); }
    void chooseDevice(const std::optional<AudioDevice>& device) override { chosen.push_back(device); }
    void setVolume(float gain, bool bitExact) override { volumes.emplace_back(gain, bitExact); }
    CoreStatus status() const override { return next; }
    bool idle() const override { return idleNow; }
    std::vector<float> peaks(int channels) override {
        peakRequests.push_back(channels);
        return nextPeaks;
    }
    std::vector<float> meanSquares(int) override { return nextMeanSquares; }
    void copyScope(std::vector<float>& into) const override {
        std::copy_n(scope.begin(), std::min(scope.size(), into.size()), into.begin());
    }
    void setCacheMode(LocalCacheMode mode) override { cacheMode = mode; }
    void shutdown() override {
        shutDown = true;
        if (journal) journal->push_back("engine.shutdown");
    }
};

class FakeDeviceEvents : public DeviceEvents {
public:
    std::function<void()> onChange;
    void start(std::function<void()> f) override { onChange = std::move(f); }
};

// A made-up track of one jazz album in the format asked for; its id follows
// from its name, so tests can name tracks instead of numbering them.
inline Track sampleTrack(const std::string& name, int64_t rate = 96000, int64_t bits = 24,
                         const std::string& codec = "FLAC") {
    Track t;
    t.id = int64_t(std::hash<std::string>{}(name) & 0xffff) + 1;
    t.path = "/music/" + name + ".flac";
    t.title = name;
    t.artist = "Bill Evans Trio";
    t.album = "Sunday at the Village Vanguard";
    t.codec = codec;
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.channels = 2;
    t.lossless = codec != "MP3";
    t.duration = 200;
    return t;
}

// The source format the engine reports while `t` plays.
inline SourceFormat sourceFormatOf(const Track& t) {
    return {t.codec, double(t.sampleRate), int(t.bitDepth), 2, t.isDSD, t.lossless};
}

inline AudioDevice device(const std::string& uid, const std::string& name) {
    AudioDevice d;
    d.uid = uid;
    d.name = name;
    d.id = deviceIdForUid(uid);
    d.outputChannels = 2;
    return d;
}

class PlayerHarness {
public:
    PlayerHarness() : dir(makeTempDir("player")) {
        settings = std::make_unique<Settings>(dir + "/settings.json");
        queueStore = std::make_unique<QueueStore>(dir + "/queue.json", *settings, clock);
        stats = std::make_unique<PlayStats>(dir + "/stats.json", clock);
        log = std::make_unique<ListeningLog>(dir + "/listening.jsonl", clock);
        radio = std::make_unique<Radio>(*settings, *stats, clock, random);
        writer = std::make_unique<HardwareVolumeWriter>(backend);
    }

    Player& start(bool runTimer = false) {
        auto e = std::make_unique<FakeEngine>();
        engine = e.get();
        auto ev = std::make_unique<FakeDeviceEvents>();
        events = ev.get();
        PlayerParts parts;
        parts.engine = std::move(e);
        parts.settings = settings.get();
        parts.clock = &clock;
        parts.random = &random;
        parts.queueStore = queueStore.get();
        parts.stats = stats.get();
        parts.listeningLog = log.get();
        parts.radio = radio.get();
        parts.devices = &backend;
        parts.deviceListing = heldListing ? heldListing : &listing;
        parts.volumeWriter = writer.get();
        parts.deviceEvents = std::move(ev);
        parts.runTimer = runTimer;
        parts.airPlay = airPlay;
        parts.makeNetworkRenderer = makeNetworkRenderer;
        // The machine's own sound server has no say in a test.
        parts.airPlayUnavailable =
            airPlayUnavailable ? airPlayUnavailable : [] { return std::optional<std::string>(); };
        player = std::make_unique<Player>(std::move(parts));
        return *player;
    }

    // The device's volume control, read and written off the main thread: its
    // reading has reached the player, and the writes it led to the device.
    void settleVolume() {
        writer->waitIdle();
        QCoreApplication::processEvents();
        writer->waitIdle();
    }

    // Sets what the output reports and runs one tick.
    void tick(const CoreStatus& s) {
        if (player->renderer())
            static_cast<RecordingRenderer&>(*player->renderer()).nextStatus = s;
        else
            engine->next = s;
        player->tick();
    }

    static CoreStatus playing(int index, double position, bool paused = false) {
        CoreStatus s;
        s.index = index;
        s.position = position;
        s.playing = true;
        s.paused = paused;
        return s;
    }

    void unplug(const std::string& uid) {
        std::lock_guard lock(backend.mutex);
        const uint32_t id = deviceIdForUid(uid);
        backend.order.erase(std::remove(backend.order.begin(), backend.order.end(), id), backend.order.end());
        backend.devices.erase(id);
    }

    std::string dir;
    ManualClock clock;
    ScriptedRandom random;
    FakeDeviceBackend backend;
    InlineDeviceListing listing{backend};
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QueueStore> queueStore;
    std::unique_ptr<PlayStats> stats;
    std::unique_ptr<ListeningLog> log;
    std::unique_ptr<Radio> radio;
    std::unique_ptr<HardwareVolumeWriter> writer;
    std::unique_ptr<Player> player;
    FakeEngine* engine = nullptr;
    FakeDeviceEvents* events = nullptr;
    // Set before start() to replace the player's renderers.
    std::shared_ptr<ExternalRenderer> airPlay;
    std::function<std::shared_ptr<NetworkRenderer>(const NetworkDevice&)> makeNetworkRenderer;
    // Set before start() to answer the player's device listings when the test
    // wants; empty: each is answered at once.
    DeviceListing* heldListing = nullptr;
    // Why AirPlay cannot be chosen (no speaker); empty: it always can.
    std::function<std::optional<std::string>()> airPlayUnavailable;
};

}  // namespace quavel::test
