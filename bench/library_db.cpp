// The library database: 100,000 rows upserted in the scanner's batches of
// 300, the same as one batch, a full load of every row and the fingerprints.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Library/LibraryDB.h"
#include "library_tracks.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using quavel::LibraryDB;
using quavel::Track;

namespace {

// Times writing generated tracks into a new database file and reading them back from a filled one.
// The upsert benchmarks take a fresh file in each iteration and pause the timer while the database
// opens and closes, so that only the writes count. The read benchmarks share one database, which
// loaded() fills before their timed loops.
constexpr int kRows = 100000;

// SQLite's -wal and -shm companions go with the database, since a leftover log must not meet a new
// file of the same name. Removing a missing file is no error.
std::string freshFile(const std::string& name) {
    static const fs::path dir = quavel::test::makeTempDir("db");
    const fs::path file = dir / name;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    return file.string();
}

void BM_Upsert100kInBatchesOf300(benchmark::State& state) {
    const auto tracks = quavel::bench::makeTracks(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<LibraryDB>(freshFile("batches.sqlite"));
        state.ResumeTiming();
        // 100,000 rows make 334 calls: 333 of 300 rows, then one from 99,900, where std::min cuts
        // the end from 100,200 to 100,000. Copying each batch into its vector is timed too.
        for (size_t at = 0; at < tracks.size(); at += 300)
            db->upsert(std::vector<Track>(tracks.begin() + at, tracks.begin() + std::min(tracks.size(), at + 300)));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_Upsert100kInBatchesOf300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Upsert100kInOneBatch(benchmark::State& state) {
    const auto tracks = quavel::bench::makeTracks(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<LibraryDB>(freshFile("one.sqlite"));
        state.ResumeTiming();
        db->upsert(tracks);
        state.PauseTiming();
        // Closes the database before the next iteration's freshFile deletes its files.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_Upsert100kInOneBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Whichever read benchmark runs first pays for the load; the other reuses the same rows.
LibraryDB& loaded() {
    static LibraryDB* db = [] {
        auto* made = new LibraryDB(freshFile("loaded.sqlite"));  // lives until exit
        made->upsert(quavel::bench::makeTracks(kRows));
        return made;
    }();
    return *db;
}

void BM_AllTracks100k(benchmark::State& state) {
    auto& db = loaded();
    for (auto _ : state) benchmark::DoNotOptimize(db.allTracks());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_AllTracks100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fingerprints100k(benchmark::State& state) {
    auto& db = loaded();
    for (auto _ : state) benchmark::DoNotOptimize(db.fingerprints());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_Fingerprints100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
