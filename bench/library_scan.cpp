// The library's first scan and its reloads: a first scan of 20,000 small FLAC
// files (copies of one, under distinct paths) with the real tag reader, the
// rescan of the same unchanged folder, the album and search index of 100,000
// tracks, a whole reload of the model from a database of 100,000 rows, and
// the memory each loaded track costs.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Library/LibraryIndex.h"
#include "Library/Scanner.h"
#include "Platform/Clock.h"
#include "bench_process.h"
#include "library_tracks.h"
#include "stores_memory.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace quavel;

namespace {

constexpr int kFiles = 20000;
constexpr int kTracks = 100000;
std::string gDir;

// A helper program that ran to a clean exit.
bool run(const std::vector<std::string>& argv) { return bench::runForCpu(argv) >= 0; }

// 200 album folders of 100 copies of one tagged 10 ms FLAC file.
const std::string& musicFolder() {
    static const std::string folder = [] {
        const std::string seed = gDir + "/seed.flac";
        run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", seed, "synth", "0.01", "sine", "440"});
        run({"metaflac", "--set-tag=ARTIST=Artista", "--set-tag=ALBUM=Disco", "--set-tag=TITLE=Tema", seed});
        const std::string music = gDir + "/Music";
        for (int i = 0; i < kFiles; ++i) {
            const std::string album = music + "/Artista " + std::to_string(i / 1000) + "/Disco " + std::to_string(i / 100);
            if (i % 100 == 0) fs::create_directories(album);
            fs::copy_file(seed, album + "/" + std::to_string(i % 100) + " Tema.flac");
        }
        return music;
    }();
    return folder;
}

std::unique_ptr<LibraryDB> freshDb(const std::string& name) {
    const std::string file = gDir + "/" + name;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
    return std::make_unique<LibraryDB>(file);
}

Scanner::Result scanOnce(LibraryDB& db, const std::string& folder) {
    static ManualClock later(Clock::system().now() + 3600);  // every copy counts as settled
    Scanner::Options o;
    o.clock = &later;
    return Scanner::scan({folder}, {folder}, db, false, [](const std::string&) {}, [] {}, o);
}

void BM_FirstScan20kFiles(benchmark::State& state) {
    const std::string& folder = musicFolder();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = freshDb("first.sqlite");
        const long base = bench::statusKiB("VmRSS");
        bench::resetPeak();
        state.ResumeTiming();
        scanOnce(*db, folder);
        state.PauseTiming();
        peak = std::max(peak, bench::peakRiseMiB(base));
        if (db->allTracks().size() != size_t(kFiles)) state.SkipWithError("not every file was indexed");
        db.reset();
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_FirstScan20kFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_RescanUnchanged20kFiles(benchmark::State& state) {
    const std::string& folder = musicFolder();
    auto db = freshDb("unchanged.sqlite");
    scanOnce(*db, folder);
    for (auto _ : state) scanOnce(*db, folder);
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RescanUnchanged20kFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IndexOf100kTracks(benchmark::State& state) {
    const auto list = std::make_shared<const std::vector<Track>>(bench::makeTracks(kTracks));
    for (auto _ : state) benchmark::DoNotOptimize(LibraryIndex::build(list));
    state.SetItemsProcessed(int64_t(state.iterations()) * kTracks);
}
BENCHMARK(BM_IndexOf100kTracks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap bytes in use, large blocks mapped on their own included (glibc's own
// count: exact, unlike the resident size).
size_t heapInUse() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_MemoryPerLoadedTrack(benchmark::State& state) {
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto list = std::make_shared<const std::vector<Track>>(bench::makeTracks(kTracks));
        const size_t withTracks = heapInUse();
        LibraryIndex index = LibraryIndex::build(list);
        list.reset();
        const size_t withIndex = heapInUse();
        state.counters["track_bytes"] = double(withTracks - before) / kTracks;
        state.counters["index_bytes"] = double(withIndex - withTracks) / kTracks;
        state.counters["total_bytes"] = double(withIndex - before) / kTracks;
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_MemoryPerLoadedTrack)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole reload as the model runs it: read every row, build the index on
// its queue, swap it in on the main thread.
void BM_LibraryReload100k(benchmark::State& state) {
    auto db = freshDb("reload.sqlite");
    db->upsert(bench::makeTracks(kTracks));
    Library::Services services;
    services.db = db.get();
    services.remoteTracksFile = gDir + "/remote-tracks.json";
    Library library(services);
    auto reloadAndWait = [&] {
        bool done = false;
        library.reload([&] { done = true; });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    reloadAndWait();
    for (auto _ : state) reloadAndWait();
    if (library.tracks().size() != size_t(kTracks)) state.SkipWithError("not every row was loaded");
    state.counters["albums"] = double(library.albums().size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kTracks);
}
BENCHMARK(BM_LibraryReload100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

const bool hooked = quavel::bench::hook({.setUp = [] { gDir = quavel::test::makeTempDir("scan"); }});
