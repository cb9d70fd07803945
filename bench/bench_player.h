#pragma once
// A real Player on a settings file in a folder, with an engine that notes when
// each configuration arrives, one output device and no device events; and a
// counter of the settings file's writes.

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Engine/DeviceBackend.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "support/InlineDeviceListing.h"
#include "support/TestEnvironment.h"

namespace quavel::bench {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Notes the moment each configuration arrives.
class TimedEngine : public PlaybackEngine {
public:
    // Holds the clock's epoch until the first setConfig. A step that pushes no configuration
    // leaves the previous moment here, so subtracting a later start gives a negative time. Neither
    // field is synchronised: setConfig must run on the thread that reads them.
    SteadyClock::time_point lastConfig;
    int configs = 0;
    void setQueue(const std::vector<Track>&) override {}
    void send(const CoreCommand&) override {}
    void setConfig(const CoreConfig&) override {
        lastConfig = SteadyClock::now();
        ++configs;
    }
    void chooseDevice(const std::optional<AudioDevice>&) override {}
    void setVolume(float, bool) override {}
    CoreStatus status() const override { return {}; }
    std::vector<float> peaks(int) override { return {0, 0}; }
    void setCacheMode(LocalCacheMode) override {}
    void shutdown() override {}
};

// Lists one fixed stereo output and declines the rest: reads give nullopt, writes give false and
// no sink opens, so no sound hardware is touched.
class OneDevice : public DeviceBackend {
public:
    std::vector<AudioDevice> outputDevices() override {
        AudioDevice d;
        // Must equal the deviceUID that BenchPlayer stores, so that the saved choice names the
        // listed device.
        d.uid = "hw:bench";
        d.name = "Bench DAC";
        d.id = deviceIdForUid(d.uid);
        d.outputChannels = 2;
        return {d};
    }
    std::vector<uint32_t> volumeElements(uint32_t) override { return {}; }
    std::optional<float> readVolume(uint32_t, uint32_t) override { return std::nullopt; }
    bool writeVolume(uint32_t, uint32_t, float) override { return false; }
    std::optional<int> hogOwner(uint32_t) override { return std::nullopt; }
    bool writeHogOwner(uint32_t, bool) override { return false; }
    std::optional<double> readNominalRate(uint32_t) override { return std::nullopt; }
    bool writeNominalRate(uint32_t, double) override { return false; }
    std::optional<PhysicalFormat> physicalFormat(uint32_t) override { return std::nullopt; }
    std::unique_ptr<PcmSink> openSink(uint32_t, const SinkRequest&) override { return nullptr; }
    void pause(double) override {}
};

// The same backend with no device at all.
class NoDevices : public OneDevice {
public:
    std::vector<AudioDevice> outputDevices() override { return {}; }
};

// Drops the callback it is given, so it can never report a device change.
class NoEvents : public DeviceEvents {
public:
    void start(std::function<void()>) override {}
};

// A new empty folder inside the isolated root.
inline fs::path freshDir(const char* name) { return test::makeTempDir(name); }

// Fields are built in declaration order and destroyed in reverse. The listing needs devices, the
// stores need settings and clock, and player stands last so that it goes before everything its
// parts point to. Keep this order when adding a field.
struct BenchPlayer {
    explicit BenchPlayer(const fs::path& dir)
        : settings((dir / "settings.json").string()),
          queueStore((dir / "queue.json").string(), settings, clock),
          stats((dir / "stats.json").string(), clock),
          log((dir / "listening.jsonl").string(), clock),
          radio(settings, stats, clock, Random::system()),
          writer(devices) {
        settings.set("deviceUID", "hw:bench");
        auto e = std::make_unique<TimedEngine>();
        // Ownership moves on to the parts and then to the Player; this raw pointer is good only
        // while player lives.
        engine = e.get();
        PlayerParts parts;
        parts.engine = std::move(e);
        parts.settings = &settings;
        parts.clock = &clock;
        parts.queueStore = &queueStore;
        parts.stats = &stats;
        parts.listeningLog = &log;
        parts.radio = &radio;
        parts.devices = &devices;
        parts.deviceListing = &listing;
        parts.volumeWriter = &writer;
        parts.deviceEvents = std::make_unique<NoEvents>();
        parts.runTimer = false;
        player = std::make_unique<Player>(std::move(parts));
    }

    ManualClock clock;
    OneDevice devices;
    test::InlineDeviceListing listing{devices};
    Settings settings;
    QueueStore queueStore;
    PlayStats stats;
    ListeningLog log;
    Radio radio;
    HardwareVolumeWriter writer;
    TimedEngine* engine = nullptr;
    std::unique_ptr<Player> player;
};

// Counts the times settings.json in a folder is replaced.
class SettingsWrites {
public:
    // Non-blocking, so that take() ends when no events are left instead of waiting for the next
    // one.
    explicit SettingsWrites(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
        // The folder is watched, not the file: a rename puts a new inode under the name, and a
        // watch on the file would stay with the old one.
        inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SettingsWrites() { close(fd_); }
    SettingsWrites(const SettingsWrites&) = delete;
    SettingsWrites& operator=(const SettingsWrites&) = delete;

    // The writes since the last call.
    int take() {
        int writes = 0;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                // Saving through a temporary file gives a close event and then a move; only the
                // move onto settings.json counts, so one save adds one. An event with len 0
                // carries no name to compare.
                if ((ev->mask & IN_MOVED_TO) && ev->len && std::strcmp(ev->name, "settings.json") == 0) ++writes;
                // len includes the padding after the name, so this lands on the next event's
                // header.
                p += sizeof(inotify_event) + ev->len;
            }
        return writes;
    }

private:
    int fd_;
};

}  // namespace quavel::bench
