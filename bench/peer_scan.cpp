// The library scan beside MPD on the same tree (peer_tree.h): the library
// model from its start to 10,000 tracks shown (a first scan into an empty
// database, the real tag reader, reloads and index included), an unchanged
// rescan and a forced rescan; MPD (null output, private configuration) from
// its start to its database update's end, `update` and `rescan`. Wall time
// and CPU time of each, and the ratios, for the all-FLAC tree and the tree
// with 2,000 MP3 files.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Platform/Clock.h"
#include "bench_process.h"
#include "mpd_peer.h"
#include "peer_tree.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace quavel;
using quavel::bench::MpdPeer;
using quavel::bench::peerTree;
using quavel::bench::processCpu;

namespace {

using Steady = std::chrono::steady_clock;
std::string gDir;

struct Figure {
    double wall = 0, cpu = 0;
};
// "<tree> <step>" -> {quavel, mpd}
std::map<std::string, std::pair<Figure, Figure>> gFigures;

double since(Steady::time_point t0) { return std::chrono::duration<double>(Steady::now() - t0).count(); }

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void quavelScans(benchmark::State& state, const std::string& name, const std::string& folder, size_t tracks) {
    for (auto _ : state) {
        const std::string file = gDir + "/" + name + ".sqlite";
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix);
        LibraryDB db(file);
        db.addFolder(folder);
        static ManualClock later(Clock::system().now() + 3600);  // every file counts as settled
        Library::Services services;
        services.db = &db;
        services.clock = &later;
        services.remoteTracksFile = gDir + "/remote-" + name + ".json";

        auto c0 = processCpu();
        auto t0 = Steady::now();
        Library library(services);
        waitUntil([&] { return !library.isScanning() && library.tracks().size() == tracks; });
        gFigures[name + " first scan"].first = {since(t0), processCpu() - c0};

        for (const bool force : {false, true}) {
            bool done = false;
            c0 = processCpu();
            t0 = Steady::now();
            library.rescan(force, false, [&] { done = true; });
            waitUntil([&] { return done; });
            gFigures[name + (force ? " forced rescan" : " unchanged rescan")].first = {since(t0), processCpu() - c0};
        }
        if (library.tracks().size() != tracks) state.SkipWithError("not every file was indexed");
        state.counters["first_cpu_s"] = gFigures[name + " first scan"].first.cpu;
    }
}

void mpdScans(benchmark::State& state, const std::string& name, const std::string& folder, size_t tracks) {
    for (auto _ : state) {
        const std::string dir = gDir + "/mpd-" + name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        MpdPeer mpd(dir, folder);
        auto t0 = Steady::now();
        if (!mpd.start()) {
            state.SkipWithError("mpd did not start");
            return;
        }
        // Without a database MPD scans its music folder on its own at start.
        while (MpdPeer::field(mpd.command("stats"), "songs") != std::to_string(tracks) ||
               mpd.command("status").find("updating_db:") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gFigures[name + " first scan"].second = {since(t0), mpd.cpu()};
        for (const std::string command : {"update", "rescan"}) {
            const double c0 = mpd.cpu();
            t0 = Steady::now();
            mpd.command(command);
            mpd.waitForUpdate();
            gFigures[name + (command == "update" ? " unchanged rescan" : " forced rescan")].second = {since(t0),
                                                                                                      mpd.cpu() - c0};
        }
        state.counters["first_cpu_s"] = gFigures[name + " first scan"].second.cpu;
        mpd.stop();
    }
}

void BM_QuavelScanFlac(benchmark::State& s) { quavelScans(s, "flac", peerTree().flac, size_t(peerTree().flacTracks)); }
void BM_MpdScanFlac(benchmark::State& s) { mpdScans(s, "flac", peerTree().flac, size_t(peerTree().flacTracks)); }
void BM_QuavelScanMixed(benchmark::State& s) { quavelScans(s, "mixed", peerTree().mixed, size_t(peerTree().mixedTracks)); }
void BM_MpdScanMixed(benchmark::State& s) { mpdScans(s, "mixed", peerTree().mixed, size_t(peerTree().mixedTracks)); }
BENCHMARK(BM_QuavelScanFlac)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MpdScanFlac)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_QuavelScanMixed)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MpdScanMixed)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);


void setUp() {
    gDir = quavel::test::makeTempDir("scan");
    peerTree();  // built before anything is timed
    // Both read the tree once before the timed runs, so neither pays for a cold page cache.
    bench::runForCpu({"sh", "-c", "cat \"$0\"/seeds/* > /dev/null && find \"$0\" > /dev/null", peerTree().root});
}

void report() {
    std::printf("\nLibrary scan beside MPD %s (wall s / CPU s; ratio quavel/mpd; targets: time <= 1.0, CPU <= 1.5)\n",
                "0.23, null output");
    std::printf("%-26s %16s %16s %8s %8s\n", "", "quavel", "mpd", "time", "cpu");
    for (const auto& [step, f] : gFigures) {
        const auto& [q, m] = f;
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%-26s %7.2f / %6.2f %7.2f / %6.2f %7.2fx %7.2fx\n", step.c_str(), q.wall, q.cpu, m.wall, m.cpu,
                    ratio(q.wall, m.wall), ratio(q.cpu, m.cpu));
    }
}

const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
