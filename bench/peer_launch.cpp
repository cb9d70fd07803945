// The application's launch cost: the `quavel` program started in a HOME of
// its own with an empty library, once on the offscreen platform (no display)
// and once on a private Xvfb display; its CPU time from launch until its local
// API answers (ready), over the 15 s after that, and its share of one core
// over the 10 s after those. Targets: under 1 CPU-second from launch to 15 s
// after ready, idle afterwards under 0.5 %.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"
#include "mpd_peer.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace quavel;

namespace {

using Steady = std::chrono::steady_clock;
// Set by setUp before the benchmarks use it; the homes of both launches and the shared out.txt lie
// under it.
std::string gDir;

// toReady and readyPlus15 are CPU seconds counted from the start of the process, so the second
// includes the first. readySeconds is wall time.
struct Launch {
    double toReady = 0, readyPlus15 = 0, idlePercent = 0, readySeconds = 0, rssMiB = 0;
};
// Keyed by the run's name. A launch that gives up stores nothing, so report prints no row for it.
std::map<std::string, Launch> gFigures;

// Resolves the running benchmark's own path and climbs two levels: /b/bench/x leads to
// /b/src/quavel. canonical throws if the link cannot be resolved.
std::string appPath() {
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "src" / "quavel").string();
}

// True once the local API answers /v1/ping with the token of api.json.
bool apiAnswers(const std::string& home) {
    // Until the program has written the file the stream yields no text, both searches fail and the
    // caller tries again.
    std::ifstream in(home + "/.local/share/Quavel/api.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto port = text.find("\"port\"");
    const auto token = text.find("\"token\"");
    if (port == std::string::npos || token == std::string::npos) return false;
    // atoi skips blanks and stops at the first non-digit, so "port": 4100, gives 4100.
    const int number = std::atoi(text.c_str() + text.find(':', port) + 1);
    // q1 is the quote that opens the value after the colon; the text up to the next quote is the
    // token. Escaped quotes are not handled.
    const size_t q1 = text.find('"', text.find(':', token) + 1);
    const std::string value = text.substr(q1 + 1, text.find('"', q1 + 1) - q1 - 1);
    // With -f curl exits with an error on an HTTP status of 400 or more, so a refused token does
    // not pass for an answer.
    return bench::runForCpu({"curl", "-sf", "--max-time", "2", "-o", "/dev/null", "-H", "Authorization: Bearer " + value,
                             "http://127.0.0.1:" + std::to_string(number) + "/v1/ping"}) >= 0;
}

void launch(benchmark::State& state, const std::string& name, const std::string& display) {
    for (auto _ : state) {
        const std::string home = gDir + "/" + name;
        // A leftover api.json would hand apiAnswers the port and token of an earlier run.
        fs::remove_all(home);
        fs::create_directories(home + "/run");
        // XDG_DATA_HOME has to agree with the path that apiAnswers reads below the same home.
        std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache",
                                        "XDG_RUNTIME_DIR=" + home + "/run", "PATH=" + std::string(std::getenv("PATH"))};
        if (display.empty()) env.push_back("QT_QPA_PLATFORM=offscreen");
        else env.push_back("DISPLAY=" + display);
        // Taken before the spawn, so readySeconds includes creating the process.
        const auto t0 = Steady::now();
        const pid_t pid = bench::spawnLogged({appPath()}, env, gDir + "/out.txt");
        if (pid <= 0) {
            state.SkipWithError("quavel did not start");
            return;
        }
        Launch l;
        // Readiness is noticed only by polling, so the ready figures include up to one pause and
        // one probe more than the program needed.
        while (!apiAnswers(home)) {
            if (std::chrono::duration<double>(Steady::now() - t0).count() > 60 || ::waitpid(pid, nullptr, WNOHANG) == pid) {
                state.SkipWithError("quavel's API never answered");
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        l.readySeconds = std::chrono::duration<double>(Steady::now() - t0).count();
        // No starting value is subtracted because the process is new: its total is the cost since
        // launch.
        l.toReady = bench::processCpuOf(pid);
        std::this_thread::sleep_for(std::chrono::seconds(15));
        l.readyPlus15 = bench::processCpuOf(pid);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        // The CPU spent in the 10 s window as a share of one core: 0.03 s gives 0.3 %.
        l.idlePercent = (bench::processCpuOf(pid) - l.readyPlus15) / 10.0 * 100.0;
        // Read while the process still runs; after the SIGTERM below there is nothing left to
        // measure.
        l.rssMiB = bench::residentMiBOf(pid);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        gFigures[name] = l;
        state.counters["cpu_to_ready_plus_15s"] = l.readyPlus15;
        state.counters["idle_pct"] = l.idlePercent;
    }
}

void BM_LaunchOffscreen(benchmark::State& state) { launch(state, "offscreen", ""); }
// One iteration, since each launch waits 25 s beyond readiness. Real time is used because the work
// happens in a child process.
BENCHMARK(BM_LaunchOffscreen)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_LaunchOnXvfb(benchmark::State& state) {
    // Gives a display from :90 to :189, so that runs side by side seldom meet: pid 12345 gives
    // :135.
    const std::string display = ":" + std::to_string(90 + ::getpid() % 100);
    const pid_t xvfb = bench::spawnLogged({"Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1920x1080x24"},
                                          {"PATH=" + std::string(std::getenv("PATH"))}, gDir + "/out.txt");
    // Leaves the X server time to open its display before the program connects to it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    launch(state, "xvfb", display);
    // A pid of 0 or -1 passed to kill would signal a whole group or every process within reach.
    // launch returns normally on failure too, so the server is stopped either way.
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
}
BENCHMARK(BM_LaunchOnXvfb)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);


void setUp() {
    gDir = quavel::test::makeTempDir("launch");
}

void report() {
    std::printf("\nLaunch with an empty library (CPU s; targets: launch to 15 s after ready < 1.0, idle < 0.5 %%)\n");
    std::printf("%-10s %10s %12s %18s %8s %8s\n", "", "ready s", "cpu→ready", "cpu→ready+15 s", "idle %", "RSS MiB");
    for (const auto& [name, l] : gFigures)
        std::printf("%-10s %10.2f %12.2f %18.2f %8.2f %8.0f\n", name.c_str(), l.readySeconds, l.toReady, l.readyPlus15,
                    l.idlePercent, l.rssMiB);
}

// The initialiser hands both functions over at program start; the constant itself is not read
// here.
const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
