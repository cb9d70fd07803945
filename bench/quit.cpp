// How long the real program takes to quit while it plays through a sound
// server: `quavel` started offscreen in a HOME of its own, its output a
// private PulseAudio server (through ALSA's pulse plugin, under two names)
// whose default sink is a pipe sink read by a process of its own; SIGTERM,
// and the time until the process has ended. Cases:
//  - Answering: playing, the server answering.
//  - Frozen: playing, then the server stopped (SIGSTOP).
//  - AnotherName: the server stopped, its second name chosen, SIGTERM 0.5 s
//    later (that name's open is under way).
//  - AnotherNamePlayed: the server stopped until the stall watch stopped
//    playback, then the second name chosen and Play, SIGTERM 0.5 s later.
//  - Floor: `sleep` in place of the program, the same way: what the machine's
//    load alone adds (the kernel's end of a process, the scheduler, seeing it).
// Each case quiet and beside one and two `stress-ng --cpu 8` that the
// benchmark runs itself (argument: how many). Counters: the median and the
// most over the runs (QUAVEL_QUIT_RUNS, 5 by default), in ms, and the
// one-minute load average at the last quit. Every run is also printed.
// QUAVEL_QUIT_PROGRAM runs another build's `quavel` instead, for a comparison.
#include <QProcess>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "BenchMain.h"
#include "bench_process.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;

namespace {

enum Case { answering, frozen, anotherName, anotherNamePlayed, machineFloor };
const char* const kCaseNames[] = {"answering", "frozen", "another name", "another name played", "floor (sleep)"};

struct Server {
    std::string dir = test::makeTempDir("quit");
    test::PipeSinkRecording recorder{dir};
    test::PrivatePulse pulse{{recorder.sinkCommand("out")}};
    bool music = false;
    Server() {
        test::writePulseDefault(pulse.server(), "out");
        recorder.start();
        music = test::writeSineFolder(dir + "/music", 120);
    }
};

// Made before the benchmarks run, ended (the server, then its reader) after
// them, as the program ends without destroying its statics.
std::unique_ptr<Server> gServer;
Server& server() { return *gServer; }

struct Figures {
    double p50 = 0, most = 0, load = 0;
    int runs = 0;
};
std::map<std::pair<int, int>, Figures> gFigures;

int runsWanted() {
    const char* n = std::getenv("QUAVEL_QUIT_RUNS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 5;
}

double load() {
    double avg[1] = {0};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

// One run: the app started, playing, brought to the case, quit. The seconds
// from SIGTERM to its end, or a negative number with *why set.
double quitOnce(Case c, int run, std::string* why) {
    if (c == machineFloor) {
        QProcess sleeper;
        sleeper.start("sleep", {"60"});
        if (!sleeper.waitForStarted(10000)) return *why = "sleep did not start", -1;
        const auto asked = Steady::now();
        sleeper.terminate();
        sleeper.waitForFinished(30000);
        return std::chrono::duration<double>(Steady::now() - asked).count();
    }
    Server& s = server();
    test::RunningQuavel app(s.dir + "/app-" + std::to_string(c) + "-" + std::to_string(run) + "-" +
                            std::to_string(Steady::now().time_since_epoch().count()));
    if (const char* other = std::getenv("QUAVEL_QUIT_PROGRAM")) app.setProgram(other);
    const std::string pcm = "  type pulse\n  server \"" + s.pulse.server() + "\"\n  device \"out\"\n";
    test::writeFile(app.home() + "/.asoundrc", "pcm.!default {\n" + pcm + "}\npcm.quavelsecond {\n" + pcm +
                                                   "  hint { show on description \"Second name\" }\n}\n");
    if (!app.startWithLibrary(s.dir + "/music", 1, why)) return -1;
    if (app.call("POST", "/v1/play", R"({"track_ids": [1]})").code != 200 || !app.waitForState("playing")) {
        *why = "it did not play: " + app.output();
        return -1;
    }
    // Heard a while, as a listener quits.
    const double from = s.recorder.frameAt(Steady::now()).value_or(0);
    for (int i = 0; i < 200 && s.recorder.frameAt(Steady::now()).value_or(0) < from + 0.5 * test::PipeSinkRecording::kRate; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c != answering) s.pulse.freeze(true);
    if (c == anotherNamePlayed && !app.waitForState("stopped", 30)) {
        *why = "the stall watch did not stop playback";
        s.pulse.freeze(false);
        return -1;
    }
    if (c == anotherName || c == anotherNamePlayed) {
        app.call("POST", "/v1/output", R"({"device": "quavelsecond"})");
        if (c == anotherNamePlayed) app.call("POST", "/v1/control", R"({"action": "play"})");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const auto asked = Steady::now();
    app.quit();
    const auto ended = app.waitForEnd(30);
    const double seconds = std::chrono::duration<double>(Steady::now() - asked).count();
    s.pulse.freeze(false);
    if (!ended) {
        *why = "it did not end within 30 s: " + app.output();
        return -1;
    }
    return seconds;
}

void BM_Quit(benchmark::State& state) {
    const auto c = Case(state.range(0));
    const int stressors = int(state.range(1));
    if (!server().pulse.ready()) return state.SkipWithError(server().pulse.why().c_str());
    if (!server().music) return state.SkipWithError("sox could not write the music (scripts/deps installs it)");
    std::vector<pid_t> stress;
    for (int i = 0; i < stressors; ++i) {
        stress.push_back(bench::spawnQuiet({"stress-ng", "--cpu", "8", "--quiet"}, true));
        if (stress.back() < 0) return state.SkipWithError("stress-ng did not start (scripts/deps installs it)");
    }
    std::vector<double> ms;
    std::string why;
    for (auto _ : state) {
        for (int run = 0; run < runsWanted(); ++run) {
            const double seconds = quitOnce(c, run, &why);
            if (seconds < 0) break;
            ms.push_back(seconds * 1000);
            std::printf("  %s, %d stress-ng: quit %.0f ms (load %.1f)\n", kCaseNames[c], stressors, ms.back(), load());
            std::fflush(stdout);
        }
    }
    for (pid_t& pid : stress) bench::endProcess(pid);
    if (ms.empty()) return state.SkipWithError(why.c_str());
    std::sort(ms.begin(), ms.end());
    Figures f{ms[ms.size() / 2], ms.back(), load(), int(ms.size())};
    gFigures[{c, stressors}] = f;
    state.counters["p50_ms"] = f.p50;
    state.counters["max_ms"] = f.most;
    state.counters["load"] = f.load;
    if (!why.empty()) state.SkipWithError(why.c_str());
}

void report() {
    std::printf("\nQuit while playing through a sound server, SIGTERM to the end (ms)\n");
    std::printf("%-22s %10s %6s %8s %8s %6s\n", "", "stress-ng", "runs", "p50", "max", "load");
    for (const auto& [key, f] : gFigures)
        std::printf("%-22s %10d %6d %8.0f %8.0f %6.1f\n", kCaseNames[key.first], key.second, f.runs, f.p50, f.most,
                    f.load);
    gServer.reset();
}

const bool hooked = bench::hook({.setUp = [] { gServer = std::make_unique<Server>(); }, .report = report});

}  // namespace

BENCHMARK(BM_Quit)
    ->ArgsProduct({{answering, frozen, anotherName, anotherNamePlayed, machineFloor}, {0, 1, 2}})
    ->ArgNames({"case", "stress"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
