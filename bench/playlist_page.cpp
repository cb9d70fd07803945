// The page of a 12,345-entry playlist (every 50th entry a file the library
// lacks) over a 20,000-track library, on the offscreen platform: building
// the page's rows and showing the list, one status tick that moves the
// current track (rows repainted), and one drag of an entry from the top to
// the end (the store's change, the save it asks for and the rows resolved
// again), with the number of file writes a burst of drags costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "Platform/Clock.h"
#include "Stores/PlaylistStore.h"
#include "UI/Playlists/PlaylistPageModel.h"
#include "UI/Playlists/PlaylistRowDelegate.h"
#include "synthetic_library.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;

constexpr int kEntries = 12345;

struct Fixture {
    std::string dir;
    std::vector<Track> tracks = bench::syntheticLibrary(20000, [](int, Track&) {});
    std::unordered_map<std::string, size_t> byPath;
    std::unique_ptr<PlaylistStore> store;
    Uuid id;

    Fixture() {
        dir = quavel::test::makeTempDir("playlist");
        for (size_t i = 0; i < tracks.size(); ++i) byPath.emplace(tracks[i].path, i);
        store = std::make_unique<PlaylistStore>(dir + "/playlists.json", Clock::system());
        std::vector<std::string> paths;
        paths.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i)
            paths.push_back(i % 50 == 49 ? "/gone/" + std::to_string(i) + ".flac"
                                         : tracks[size_t(i * 7919) % tracks.size()].path);
        id = store->create("Grande", std::move(paths)).id;
        store->flush();
    }
    ~Fixture() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
    TrackLookup lookup() const {
        return [this](const std::string& path) -> std::optional<Track> {
            const auto it = byPath.find(path);
            if (it == byPath.end()) return std::nullopt;
            return tracks[it->second];
        };
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The page's list of entries on screen, painted once.
std::unique_ptr<QListView> shown(PlaylistPageModel& model) {
    auto list = std::make_unique<QListView>();
    list->setUniformItemSizes(true);
    list->setItemDelegate(new PlaylistRowDelegate(list.get()));
    list->setModel(&model);
    list->resize(900, 700);
    list->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return list;
}

void BM_PageBuild(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        PlaylistPageModel model(*f.store, f.lookup(), f.id);
        const auto list = shown(model);
        benchmark::DoNotOptimize(model.playable().size());
    }
}
BENCHMARK(BM_PageBuild)->Unit(benchmark::kMillisecond);

void BM_StatusTick(benchmark::State& state) {
    Fixture& f = fixture();
    PlaylistPageModel model(*f.store, f.lookup(), f.id);
    const auto list = shown(model);
    long repainted = 0, ticks = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++repainted; });
    const int64_t a = model.playable()[0].id, b = model.playable()[1].id;
    for (auto _ : state) {
        model.setCurrent(++ticks % 2 ? a : b);
        QApplication::processEvents();
    }
    state.counters["rows_repainted_per_tick"] = double(repainted) / double(ticks);
}
BENCHMARK(BM_StatusTick)->Unit(benchmark::kMicrosecond);

void BM_DragReorder(benchmark::State& state) {
    Fixture& f = fixture();
    PlaylistPageModel model(*f.store, f.lookup(), f.id);
    QObject::connect(f.store.get(), &PlaylistStore::listsChanged, &model, [&] { model.refresh(); });
    f.store->flush();
    const uint64_t before = f.store->writer().writes();
    long drags = 0;
    for (auto _ : state) {
        model.moveRows({}, 0, 1, {}, kEntries);
        ++drags;
    }
    f.store->flush();
    const uint64_t writes = f.store->writer().writes() - before;
    state.counters["file_writes"] = double(writes);
    std::printf("%ld drags, %llu file writes\n", drags, static_cast<unsigned long long>(writes));
}
BENCHMARK(BM_DragReorder)->Unit(benchmark::kMillisecond);

}  // namespace
