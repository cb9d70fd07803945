// How long the restart after a change of language takes: the real `quavel`
// started offscreen in a HOME of its own with one track in its library, then
// restarted as the settings' button does (its successor started with
// QUAVEL_RELAUNCH_PARENT naming it, then the old one asked to quit), and the
// time from that moment until the successor's local API answers. Beside it,
// when the old process ended, and a fresh launch in the same HOME with no
// process before it: what the restart adds is the wait for the old one.
// Cases: idle (a track in the queue, stopped) and playing (through ALSA's
// `file` plugin). Counters: the median and the most over the runs
// (QUAVEL_RESTART_RUNS, 5 by default), in ms, and the one-minute load
// average at the end. Every run is also printed. Target: under 1 s.
// QUAVEL_RESTART_DISPLAY names an X display to run on instead of offscreen
// (where the application also makes the GL context it shares with the web view);
// QUAVEL_RESTART_PROGRAM runs another build's `quavel`, for a comparison.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "BenchMain.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;

namespace {

enum Case { idle, playing, freshLaunch };
const char* const kCaseNames[] = {"restart, idle", "restart, playing", "fresh launch"};

struct Figures {
    double p50 = 0, most = 0, oldEndP50 = 0, load = 0;
    int runs = 0;
};
std::map<int, Figures> gFigures;
std::string gMusic;

int runsWanted() {
    const char* n = std::getenv("QUAVEL_RESTART_RUNS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 5;
}

double load() {
    double avg[1] = {0};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

double since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

// A process that has ended: gone, or a zombie its parent has not reaped yet.
bool ended(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// True once api.json names `pid` and its API answers.
bool answers(const std::string& supportDir, qint64 pid) {
    const auto info = parseJson(test::readFile(supportDir + "/api.json"));
    if (!info || !info->is_object() || info->value("pid", qint64(0)) != pid || !(*info)["port"].is_number_integer())
        return false;
    const std::string token = info->value("token", std::string());
    return test::runTool("curl", {"-sf", "--max-time", "2", "-o", "/dev/null", "-H", "Authorization: Bearer " + token,
                                  "http://127.0.0.1:" + std::to_string((*info)["port"].get<int>()) + "/v1/ping"},
                         5)
               .exitCode == 0;
}

struct Run {
    double ready = -1;    // s from the ask to the new process's answer
    double oldEnd = -1;   // s from the ask to the old process's end
};

// The program QUAVEL_RESTART_PROGRAM names, on the display QUAVEL_RESTART_DISPLAY names, if any.
void place(test::RunningQuavel& app) {
    if (const char* other = std::getenv("QUAVEL_RESTART_PROGRAM")) app.setProgram(other);
    const char* display = std::getenv("QUAVEL_RESTART_DISPLAY");
    if (!display || !*display) return;
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", display);
}

Run once(Case c, int run, std::string* why) {
    const std::string root = test::makeTempDir("restart") + "/app-" + std::to_string(run);
    test::RunningQuavel old(root);
    place(old);
    if (!old.startWithLibrary(gMusic, 1, why)) return {};
    if (old.call("POST", "/v1/play", R"({"track_ids": [1]})").code != 200 || !old.waitForState("playing")) {
        *why = "it did not play: " + old.output();
        return {};
    }
    if (c != playing && (old.call("POST", "/v1/control", R"({"action": "stop"})").code != 200 ||
                         !old.waitForState("stopped"))) {
        *why = "it did not stop: " + old.output();
        return {};
    }
    // Settled, as a listener reads the settings before the button.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const qint64 oldPid = old.pid();
    test::RunningQuavel next(root);
    place(next);
    Run r;
    Steady::time_point asked;
    if (c == freshLaunch) {
        old.stop();
        asked = Steady::now();
        if (!next.launch(why)) return {};
    } else {
        // As Relaunch::relaunch: the successor first, then the quit.
        next.setEnvironment("QUAVEL_RELAUNCH_PARENT", std::to_string(oldPid));
        asked = Steady::now();
        if (!next.launch(why)) return {};
        old.quit();
    }
    while (since(asked) < 30) {
        if (r.oldEnd < 0 && c != freshLaunch && ended(oldPid)) r.oldEnd = since(asked);
        if (answers(next.supportDir(), next.pid())) {
            r.ready = since(asked);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (r.ready < 0) *why = "the new process never answered: " + next.output();
    if (c != freshLaunch && r.oldEnd < 0) {
        old.waitForEnd(30);
        r.oldEnd = since(asked);
    }
    return r;
}

void BM_LanguageRestart(benchmark::State& state) {
    const auto c = Case(state.range(0));
    if (gMusic.empty()) return state.SkipWithError("sox could not write the music (scripts/deps installs it)");
    std::vector<double> ms, oldMs;
    std::string why;
    for (auto _ : state) {
        for (int run = 0; run < runsWanted(); ++run) {
            const Run r = once(c, run, &why);
            if (r.ready < 0) break;
            ms.push_back(r.ready * 1000);
            oldMs.push_back(r.oldEnd * 1000);
            if (c == freshLaunch)
                std::printf("  %s: answers after %.0f ms (load %.1f)\n", kCaseNames[c], ms.back(), load());
            else
                std::printf("  %s: answers after %.0f ms, the old process ended after %.0f ms (load %.1f)\n",
                            kCaseNames[c], ms.back(), oldMs.back(), load());
            std::fflush(stdout);
        }
    }
    if (ms.empty()) return state.SkipWithError(why.c_str());
    std::sort(ms.begin(), ms.end());
    std::sort(oldMs.begin(), oldMs.end());
    Figures f{ms[ms.size() / 2], ms.back(), oldMs[oldMs.size() / 2], load(), int(ms.size())};
    gFigures[c] = f;
    state.counters["p50_ms"] = f.p50;
    state.counters["max_ms"] = f.most;
    state.counters["load"] = f.load;
    if (!why.empty()) state.SkipWithError(why.c_str());
}

void report() {
    std::printf("\nLanguage restart: from the button to the new process's answer (ms)\n");
    std::printf("%-18s %6s %8s %8s %14s %6s\n", "", "runs", "p50", "max", "old ends p50", "load");
    for (const auto& [c, f] : gFigures)
        std::printf("%-18s %6d %8.0f %8.0f %14.0f %6.1f\n", kCaseNames[c], f.runs, f.p50, f.most,
                    c == freshLaunch ? 0.0 : f.oldEndP50, f.load);
}

const bool hooked = bench::hook({.setUp =
                                     [] {
                                         const std::string music = test::makeTempDir("restart-music") + "/music";
                                         if (test::writeSineFolder(music, 120)) gMusic = music;
                                     },
                                 .report = report});

}  // namespace

BENCHMARK(BM_LanguageRestart)
    ->Arg(idle)
    ->Arg(playing)
    ->Arg(freshLaunch)
    ->ArgName("case")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
