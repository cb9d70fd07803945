// Saving 100 playlists of 5,000 paths each (about 28 MB of JSON): the call on
// the main thread, the whole save until the file is on disk, a burst of
// changes, and loading the file back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Stores/PlaylistStore.h"
#include "Platform/Clock.h"
#include "stores_memory.h"
#include "support/TestEnvironment.h"

namespace {

std::string freshFile() {
    return quavel::test::makeTempDir("playlists") + "/playlists.json";
}

std::vector<quavel::Playlist> bigLists() {
    std::vector<quavel::Playlist> lists;
    for (int p = 0; p < 100; ++p) {
        std::vector<std::string> paths;
        paths.reserve(5000);
        for (int i = 0; i < 5000; ++i)
            paths.push_back("/home/user/Música/Artista " + std::to_string((p * 5000 + i) % 997) + "/Álbum " +
                            std::to_string(i % 131) + "/" + std::to_string(i % 23) + " Canción.flac");
        lists.push_back(quavel::Playlist::make("Lista " + std::to_string(p), std::move(paths), 1.7e9));
    }
    return lists;
}

// The call of one change on the main thread (a drag in one playlist):
// what the user interface pays per change; the write itself runs elsewhere.
void BM_MoveCall(benchmark::State& state) {
    quavel::PlaylistStore store(freshFile(), quavel::Clock::system());
    store.setLists(bigLists());
    store.save();
    store.flush();
    const auto id = store.lists()[7].id;
    for (auto _ : state) {
        store.move({0}, 5000, id);
        state.PauseTiming();
        store.flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveCall)->Unit(benchmark::kMillisecond)->Iterations(10);

// One save until the file is on disk: encode, write, fsync, rename.
void BM_SaveToDisk(benchmark::State& state) {
    const std::string file = freshFile();
    quavel::PlaylistStore store(file, quavel::Clock::system());
    store.setLists(bigLists());
    for (auto _ : state) {
        store.save();
        store.flush();
    }
    state.counters["file_MiB"] = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveToDisk)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fifty saves in a burst (drag reorders): the writer keeps only the newest.
void BM_BurstOf50Saves(benchmark::State& state) {
    const std::string file = freshFile();
    quavel::PlaylistStore store(file, quavel::Clock::system());
    store.setLists(bigLists());
    const auto id = store.lists()[0].id;
    uint64_t before = store.writer().writes();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) store.move({0}, 5000, id);
        store.flush();
    }
    state.counters["writes_per_burst"] =
        double(store.writer().writes() - before) / double(state.iterations());
}
BENCHMARK(BM_BurstOf50Saves)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Load(benchmark::State& state) {
    const std::string file = freshFile();
    {
        quavel::PlaylistStore store(file, quavel::Clock::system());
        store.setLists(bigLists());
        store.save();
        store.flush();
    }
    double peak = 0;
    for (auto _ : state) {
        const long base = quavel::bench::statusKiB("VmRSS");
        quavel::bench::resetPeak();
        quavel::PlaylistStore store(file, quavel::Clock::system());
        benchmark::DoNotOptimize(store.lists().size());
        peak = quavel::bench::peakRiseMiB(base);
    }
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
