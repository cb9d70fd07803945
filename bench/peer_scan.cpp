// The library scan beside MPD on the same tree (peer_tree.h): the library
// model from its start to 10,000 tracks shown (a first scan into an empty
// database, the real tag reader, reloads and index included), an unchanged
// rescan and a forced rescan; MPD (null output, private configuration) from
// its start to its database update's end, `update` and `rescan`. Wall time
// and CPU time of each, and the ratios, for the all-FLAC tree and the tree
// with 2,000 MP3 files.
//
// Then the whole program: the `quavel` program started on an empty library
// folder on a private Xvfb display (openbox as window manager;
// $QUAVEL_BENCH_DISPLAY names the display), a tree of 2,000 tagged FLAC
// files with pictures moved into the folder, POST /v1/reindex, and
// /v1/library polled every 20 ms until it reports every track and no scan;
// MPD started on an empty folder, the same tree moved in, `update`, polled the
// same way. Wall time and CPU time from the move; target: time <= 0.8.
// $QUAVEL_BENCH_APP runs another build of the program (to compare with an
// older one).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Platform/Clock.h"
#include "Platform/Json.h"
#include "Platform/UniqueFd.h"
#include "bench_process.h"
#include "mpd_peer.h"
#include "peer_tree.h"
#include "BenchMain.h"
#include "support/Loopback.h"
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

// The whole program ----------------------------------------------------------

constexpr int kProgramTracks = 2000;
const std::string kProgramStep = "2,000 FLAC, program";
std::string gDisplay;
pid_t gXvfb = -1, gWm = -1;

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The private display, started on first use and ended by report().
bool display() {
    if (gXvfb > 0) return true;
    const char* chosen = std::getenv("QUAVEL_BENCH_DISPLAY");
    gDisplay = chosen && *chosen ? chosen : ":" + std::to_string(90 + ::getpid() % 100);
    const std::vector<std::string> env = {"PATH=" + std::string(std::getenv("PATH")), "HOME=" + gDir};
    gXvfb = bench::spawnLogged({"Xvfb", gDisplay, "-nolisten", "tcp", "-screen", "0", "1366x768x24"}, env, gDir + "/xvfb.txt");
    sleepFor(1.5);
    gWm = bench::spawnLogged({"openbox"}, {env[0], env[1], "DISPLAY=" + gDisplay}, gDir + "/openbox.txt");
    sleepFor(0.5);
    return gXvfb > 0 && ::waitpid(gXvfb, nullptr, WNOHANG) == 0;
}

// 2,000 files of the shared tree (its first four folders, hard-linked) in a
// folder of their own beside `music`, ready to be moved into it.
std::string stageTree(const std::string& name) {
    const std::string stage = gDir + "/stage-" + name;
    fs::remove_all(stage);
    int count = 0;
    for (int folder = 0; count < kProgramTracks; ++folder) {
        const std::string sub = "/Carpeta " + bench::tree_detail::num(folder, 2);
        for (const auto& file : bench::PeerTree::files(peerTree().flac + sub, ".flac")) {
            if (count == kProgramTracks) break;
            bench::tree_detail::linkInto(file, stage + "/Colección" + sub + "/" + fs::path(file).filename().string());
            ++count;
        }
    }
    return stage + "/Colección";
}

// One request to the program's local API, as api.json in its data folder
// describes it; the reply's JSON body, or null.
Json apiCall(const std::string& home, const std::string& method, const std::string& target) {
    std::ifstream in(home + "/.local/share/Quavel/api.json");
    const Json info = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (!info.is_object() || !info.contains("port") || !info.contains("token")) return nullptr;
    UniqueFd fd(test::connectLoopback(uint16_t(info["port"].get<int>())));
    if (!fd) return nullptr;
    const std::string body = method == "POST" ? "{}" : "";
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                info["token"].get<std::string>() + "\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (::write(fd.get(), request.data(), request.size()) != ssize_t(request.size())) return nullptr;
    std::string reply;
    char buf[8192];
    for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0;) reply.append(buf, size_t(n));
    const size_t at = reply.find("\r\n\r\n");
    if (at == std::string::npos) return nullptr;
    return Json::parse(reply.substr(at + 4), nullptr, false);
}

// Polls /v1/library every 20 ms until it shows `tracks` tracks and no scan;
// false after `seconds`.
bool libraryShows(const std::string& home, int tracks, double seconds) {
    const auto t0 = Steady::now();
    Json reply;
    while (since(t0) < seconds) {
        reply = apiCall(home, "GET", "/v1/library");
        if (reply.is_object() && reply.value("tracks", -1) == tracks && !reply.value("scanning", true)) return true;
        sleepFor(0.02);
    }
    std::fprintf(stderr, "waited for %d tracks; the library said %s\n", tracks, reply.dump().c_str());
    return false;
}

void BM_QuavelProgramScan(benchmark::State& state) {
    for (auto _ : state) {
        const std::string root = gDir + "/program-quavel", home = root + "/home", music = root + "/music";
        fs::remove_all(root);
        fs::create_directories(music);
        fs::create_directories(home + "/run");
        fs::create_directories(home + "/.local/share/Quavel");
        fs::permissions(home + "/run", fs::perms::owner_all, fs::perm_options::replace);
        LibraryDB(home + "/.local/share/Quavel/library.sqlite").addFolder(music);
        const std::string tree = stageTree("quavel");
        if (!display()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
        const char* other = std::getenv("QUAVEL_BENCH_APP");
        const std::string app = other && *other ? std::string(other)
                                                : (fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "quavel").string();
        pid_t pid = bench::spawnLogged({app},
                              {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                               "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache",
                               "XDG_RUNTIME_DIR=" + home + "/run", "PATH=" + std::string(std::getenv("PATH")),
                               "DISPLAY=" + gDisplay, "LANG=C.UTF-8"},
                              root + "/quavel.out");
        // Started, its first scan of the empty folder over, and settled.
        if (pid <= 0 || !libraryShows(home, 0, 60)) {
            bench::endProcess(pid);
            state.SkipWithError("quavel did not start");
            return;
        }
        sleepFor(2);
        const double c0 = bench::processCpuOf(pid);
        const auto t0 = Steady::now();
        fs::rename(tree, music + "/Colección");
        const bool asked = apiCall(home, "POST", "/v1/reindex").value("ok", false);
        const bool done = asked && libraryShows(home, kProgramTracks, 120);
        gFigures[kProgramStep].first = {since(t0), bench::processCpuOf(pid) - c0};
        bench::endProcess(pid);
        if (!done) state.SkipWithError("the program did not show every track");
        state.counters["cpu_s"] = gFigures[kProgramStep].first.cpu;
    }
}

void BM_MpdProgramScan(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = gDir + "/program-mpd", music = dir + "/music";
        fs::remove_all(dir);
        fs::create_directories(music);
        const std::string tree = stageTree("mpd");
        MpdPeer mpd(dir, music);
        if (!mpd.start()) {
            state.SkipWithError("mpd did not start");
            return;
        }
        mpd.waitForUpdate();  // its own first scan of the empty folder
        sleepFor(2);
        const double c0 = mpd.cpu();
        const auto t0 = Steady::now();
        fs::rename(tree, music + "/Colección");
        mpd.command("update");
        while (MpdPeer::field(mpd.command("stats"), "songs") != std::to_string(kProgramTracks) ||
               mpd.command("status").find("updating_db:") != std::string::npos)
            sleepFor(0.02);
        gFigures[kProgramStep].second = {since(t0), mpd.cpu() - c0};
        state.counters["cpu_s"] = gFigures[kProgramStep].second.cpu;
        mpd.stop();
    }
}
BENCHMARK(BM_QuavelProgramScan)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MpdProgramScan)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);


void setUp() {
    gDir = quavel::test::makeTempDir("scan");
    peerTree();  // built before anything is timed
    // Both read the tree once before the timed runs, so neither pays for a cold page cache.
    bench::runForCpu({"sh", "-c", "cat \"$0\"/seeds/* > /dev/null && find \"$0\" > /dev/null", peerTree().root});
}

void report() {
    bench::endProcess(gWm);
    bench::endProcess(gXvfb);
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("\nLibrary scan beside MPD %s (wall s / CPU s; ratio quavel/mpd; targets: time <= 1.0, CPU <= 1.5; "
                "through the program: time <= 0.8); load average %.2f %.2f %.2f\n",
                "0.23, null output", load[0], load[1], load[2]);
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
