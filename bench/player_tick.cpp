// The player's 0.05 s status tick with a 100,000-entry queue (it runs on the
// main thread 20 times a second; target under 0.2 ms), and shuffling such a
// queue on and off.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <memory>

#include "bench_player.h"
#include "Engine/DeviceBackend.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;

constexpr int kQueue = 100'000;

class StillEngine : public PlaybackEngine {
public:
    CoreStatus next;
    void setQueue(const std::vector<Track>&) override {}
    void send(const CoreCommand&) override {}
    void setConfig(const CoreConfig&) override {}
    void chooseDevice(const std::optional<AudioDevice>&) override {}
    void setVolume(float, bool) override {}
    CoreStatus status() const override { return next; }
    std::vector<float> peaks(int) override { return {0.5f, 0.25f}; }
    void setCacheMode(LocalCacheMode) override {}
    void shutdown() override {}
};

using bench::NoDevices;
using bench::NoEvents;

std::vector<Track> bigQueue() {
    std::vector<Track> out;
    out.reserve(kQueue);
    for (int i = 0; i < kQueue; ++i) {
        Track t;
        t.id = i + 1;
        t.path = "/home/user/Música/Artista " + std::to_string(i % 997) + "/Álbum " + std::to_string(i % 131) +
                 "/" + std::to_string(i) + ".flac";
        t.title = "Canción " + std::to_string(i);
        t.artist = "Artista " + std::to_string(i % 997);
        t.album = "Álbum " + std::to_string(i % 131);
        t.duration = 240;
        out.push_back(std::move(t));
    }
    return out;
}

struct Bench {
    Bench() : dir(quavel::test::makeTempDir("player")) {
        settings = std::make_unique<Settings>((dir / "settings.json").string());
        queueStore = std::make_unique<QueueStore>((dir / "queue.json").string(), *settings, clock);
        stats = std::make_unique<PlayStats>((dir / "stats.json").string(), clock);
        log = std::make_unique<ListeningLog>((dir / "listening.jsonl").string(), clock);
        radio = std::make_unique<Radio>(*settings, *stats, clock, Random::system());
        writer = std::make_unique<HardwareVolumeWriter>(devices);
        auto e = std::make_unique<StillEngine>();
        engine = e.get();
        PlayerParts parts;
        parts.engine = std::move(e);
        parts.settings = settings.get();
        parts.clock = &clock;
        parts.queueStore = queueStore.get();
        parts.stats = stats.get();
        parts.listeningLog = log.get();
        parts.radio = radio.get();
        parts.devices = &devices;
        parts.deviceListing = &listing;
        parts.volumeWriter = writer.get();
        parts.deviceEvents = std::make_unique<NoEvents>();
        parts.runTimer = false;
        player = std::make_unique<Player>(std::move(parts));
        player->play(bigQueue(), 0);
    }
    ~Bench() { queueStore->forget(*player); }

    std::filesystem::path dir;
    ManualClock clock;
    NoDevices devices;
    quavel::test::InlineDeviceListing listing{devices};
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QueueStore> queueStore;
    std::unique_ptr<PlayStats> stats;
    std::unique_ptr<ListeningLog> log;
    std::unique_ptr<Radio> radio;
    std::unique_ptr<HardwareVolumeWriter> writer;
    std::unique_ptr<Player> player;
    StillEngine* engine = nullptr;
};

// A track playing in the middle of the queue: the common tick.
void BM_TickPlaying(benchmark::State& state) {
    Bench b;
    b.engine->next.index = kQueue / 2;
    b.engine->next.trackID = kQueue / 2 + 1;
    b.engine->next.playing = true;
    b.engine->next.duration = 240;
    double position = 0;
    for (auto _ : state) {
        b.engine->next.position = position;
        position = position < 200 ? position + 0.05 : 0;
        b.clock.advance(0.05);
        b.player->tick();
    }
}
BENCHMARK(BM_TickPlaying)->Unit(benchmark::kMicrosecond);

// The last entry playing with the radio on and nothing to pick: its checks
// run on every tick after the first.
void BM_TickOnTheLastEntry(benchmark::State& state) {
    Bench b;
    b.engine->next.index = kQueue - 1;
    b.engine->next.playing = true;
    b.engine->next.position = 10;
    b.player->tick();
    for (auto _ : state) b.player->tick();
}
BENCHMARK(BM_TickOnTheLastEntry)->Unit(benchmark::kMicrosecond);

// Shuffle on at entry 10 and off again (which restores the order).
void BM_ShuffleOnAndOff(benchmark::State& state) {
    Bench b;
    b.engine->next.index = 10;
    b.engine->next.playing = true;
    b.player->tick();
    for (auto _ : state) {
        b.player->toggleShuffle();
        b.player->toggleShuffle();
    }
}
BENCHMARK(BM_ShuffleOnAndOff)->Unit(benchmark::kMillisecond);

// The debounced save (and the quit's) of a 100,000-entry queue: the snapshot
// on the main thread, the encoding and the atomic write on the writer's queue.
void BM_QueueSaveNow(benchmark::State& state) {
    Bench b;
    for (auto _ : state) b.queueStore->saveNow(*b.player);
    state.counters["MiB"] = double(std::filesystem::file_size(b.dir / "queue.json")) / (1 << 20);
}
BENCHMARK(BM_QueueSaveNow)->Unit(benchmark::kMillisecond);

// The main thread's share of the debounced save: the snapshot, handed over.
void BM_QueueDebouncedSave(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        b.queueStore->saveQueueSoon(*b.player);
        b.clock.advance(QueueStore::kSaveDelay);
        b.queueStore->saveIfDue();
        state.PauseTiming();
        b.queueStore->waitForDisk();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueueDebouncedSave)->Unit(benchmark::kMillisecond);

}  // namespace
