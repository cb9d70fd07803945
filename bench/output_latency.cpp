// What a listener hears of the output through a sound server: a private
// PulseAudio server whose default sink is a pipe sink on the system's clock,
// read by a process of its own, playing files whose samples name their own
// frame (left: the frame's low 16 bits; right: 0x4000 plus its high bits).
// The moment of sound is the sink's clock (PipeSinkRecording::frameAt), not
// the recording's end, which runs up to a sink block ahead of it. Each run is
// a line of its own; `load` is the one-minute load average at its end.
// Counters, in ms:
//  - Volume: from a volume change (100 → 50 % and back, 5 changes) to the
//    moment its first changed frame is heard; the most and the mean.
//  - Tone: the same for a change of the DSP chain (a preamp at −6 dB and back).
//  - Position: the position shown against the frame heard at that moment,
//    over 4 s of playing; the most ahead and the most behind.
//  - StopInDrain: a Stop during a stream's end played out (the queue's end),
//    the server answering, and frozen with SIGSTOP: until the status shows it
//    stopped (5 each); answering, the sound heard after the Stop.
//  - DropOuts: the stretches of silence within 10 s played by Quavel and by
//    aplay at its default buffer, the same file to the same server, beside
//    `stress-ng --cpu 8` that the benchmark runs itself.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "bench_process.h"
#include "named_frames.h"
#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;
using Recording = test::PipeSinkRecording;
using bench::frameAt;
using bench::frameNumber;
using bench::framesIn;
using bench::named;
using bench::waitUntil;
using Frame = bench::Frame;

namespace {

constexpr int kRate = Recording::kRate;

struct Server {
    std::string dir = test::makeTempDir("latency");
    Recording recorder{dir};
    test::PrivatePulse pulse{{recorder.sinkCommand("out")}};
    Server() {
        test::writePulseDefault(pulse.server(), "out");
        recorder.start();
    }
};

Server*& made() {
    static Server* s = nullptr;
    return s;
}

// Made at the first use; ended (the server, then its reader) after the
// benchmarks ran, as the program ends without destroying its statics.
Server& server() {
    if (!made()) made() = new Server;
    return *made();
}

const bool hooked = bench::hook({.report = [] {
    delete made();
    made() = nullptr;
}});

// A WAV of `seconds` in the server's folder whose frames name themselves.
std::string namedWav(const std::string& file, double seconds) {
    return bench::namedWav(server().dir + "/" + file, seconds);
}

std::optional<size_t> heardIndex(Steady::time_point t) { return bench::heardIndex(server().recorder, t); }
Steady::time_point heardMoment(size_t index) { return bench::heardMoment(server().recorder, index); }

// Stretches of other sound between named frames, from frame `from` of the recording on.
int dropOuts(const std::string& recording, size_t from) {
    return test::dropOuts(recording, bench::namedSample, from);
}

// Waits until the sink played `seconds` more than it did now.
bool heardMore(double seconds) {
    const double from = server().recorder.frameAt(Steady::now()).value_or(0);
    return waitUntil([&] { return server().recorder.frameAt(Steady::now()).value_or(0) > from + seconds * kRate; }, 20);
}

// Waits until the recording holds 0.2 s of other sound after the named
// frames that came in from frame `from` on: what was played is all in.
bool playedOut(size_t from) {
    return waitUntil(
        [&] {
            const std::string r = server().recorder.soFar();
            size_t last = 0;
            for (size_t i = framesIn(r); i-- > from && !last;)
                if (named(frameAt(r, i))) last = i;
            return last > 0 && framesIn(r) > last + kRate / 5;
        },
        30);
}

CoreConfig defaultOutput() {
    CoreConfig cfg;
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == "default") cfg.device = d;
    cfg.autoRate = true;  // the sink's own rate: its frames are the file's
    return cfg;
}

std::unique_ptr<PlaybackCore> playing(const std::string& path) {
    auto core = std::make_unique<PlaybackCore>();
    core->setConfig(defaultOutput());
    Track t;
    t.id = 1;
    t.path = t.title = path;
    core->setQueue({t});
    core->send(CoreCommand::play(0, 0));
    return core;
}

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double load() {
    double avg[1] = {0};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

bool ready(benchmark::State& state) {
    if (server().pulse.ready()) return true;
    state.SkipWithError(server().pulse.why().c_str());
    return false;
}

// From each of five changes made by `change` (its count as argument), while a
// file plays, to the moment its first changed frame is heard: the right
// channel (the frame's high bits) is scaled by the change.
void changesHeard(benchmark::State& state, const std::function<void(PlaybackCore&, CoreConfig&, int)>& change) {
    if (!ready(state)) return;
    double most = 0, sum = 0;
    int changes = 0;
    for (auto _ : state) {
        auto core = playing(namedWav("change.wav", 30));
        CoreConfig cfg = defaultOutput();
        waitUntil([&] { return core->status().position > 1.0; }, 20);
        for (int i = 0; i < 5; ++i) {
            heardMore(0.5);  // the last change long heard
            const Steady::time_point called = Steady::now();
            change(*core, cfg, i);
            const auto at = heardIndex(called);
            if (!at) continue;
            // The first frame from the one heard at the call on that differs from it.
            std::optional<size_t> changed;
            waitUntil(
                [&] {
                    const std::string r = server().recorder.soFar();
                    if (framesIn(r) <= *at) return false;
                    const int16_t was = frameAt(r, *at).right;
                    for (size_t j = *at; j < framesIn(r) && !changed; ++j)
                        if (std::abs(frameAt(r, j).right - was) > 2 && frameAt(r, j).right != 0) changed = j;
                    return changed.has_value();
                },
                10);
            if (!changed) continue;
            const double heard = ms(heardMoment(*changed) - called);
            most = std::max(most, heard);
            sum += heard;
            ++changes;
        }
        core->send(CoreCommand::stop());
    }
    state.counters["most_ms"] = most;
    state.counters["mean_ms"] = changes ? sum / changes : 0;
    state.counters["changes"] = changes;
    state.counters["load"] = load();
}

void BM_Volume(benchmark::State& state) {
    changesHeard(state, [](PlaybackCore& core, CoreConfig&, int i) { core.setVolume(i % 2 == 0 ? 0.5f : 1.0f, false); });
}

// A change of tone: the DSP chain's preamp at −6 dB and back to 0 dB.
void BM_Tone(benchmark::State& state) {
    changesHeard(state, [](PlaybackCore& core, CoreConfig& cfg, int i) {
        cfg.chain = DSPChain{};
        DSPModule preamp = DSPModule::make(DSPKind::preamp);
        preamp.gainDB = i % 2 == 0 ? -6.0 : 0.0;
        cfg.chain.modules = {preamp};
        ++cfg.chainVersion;
        core.setConfig(cfg);
    });
}

void BM_Position(benchmark::State& state) {
    if (!ready(state)) return;
    double ahead = -1e9, behind = -1e9;
    int compared = 0;
    for (auto _ : state) {
        auto core = playing(namedWav("position.wav", 8));
        waitUntil([&] { return core->status().position > 1.0; }, 20);
        struct Sample {
            Steady::time_point before, after;
            double position;
        };
        std::vector<Sample> samples;
        const auto end = Steady::now() + std::chrono::seconds(4);
        while (Steady::now() < end) {
            Sample s;
            s.before = Steady::now();
            s.position = core->status().position;
            s.after = Steady::now();
            samples.push_back(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the sampling interval
        }
        core->send(CoreCommand::stop());
        // Judged once the recording holds what was heard meanwhile.
        heardMore(0.1);
        const std::string r = server().recorder.soFar();
        for (const Sample& s : samples) {
            const auto from = heardIndex(s.before), to = heardIndex(s.after);
            if (!from || !to || *to >= framesIn(r)) continue;
            const Frame first = frameAt(r, *from), last = frameAt(r, *to);
            if (!named(first) || !named(last)) continue;
            // The position was read between the two moments.
            ahead = std::max(ahead, 1000.0 * (s.position - double(frameNumber(last)) / kRate));
            behind = std::max(behind, 1000.0 * (double(frameNumber(first)) / kRate - s.position));
            ++compared;
        }
    }
    state.counters["ahead_ms"] = ahead;
    state.counters["behind_ms"] = behind;
    state.counters["samples"] = compared;
    state.counters["load"] = load();
}

void BM_StopInDrain(benchmark::State& state) {
    if (!ready(state)) return;
    const bool frozen = state.range(0) != 0;
    double most = 0, heardAfter = 0;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            const size_t from = framesIn(server().recorder.soFar());
            auto core = playing(namedWav("drain.wav", 1));
            // The queue's end: rendered to its last frame, the rest played out.
            waitUntil([&] { return core->status().position > 0.92; }, 20);
            if (frozen) server().pulse.freeze(true);
            const Steady::time_point t0 = Steady::now();
            core->send(CoreCommand::stop());
            waitUntil([&] { return !core->status().playing; }, 20);
            most = std::max(most, ms(Steady::now() - t0));
            if (frozen) server().pulse.freeze(false);
            playedOut(from);
            if (frozen) continue;
            // The last named frame heard after the moment of the stop.
            const std::string r = server().recorder.soFar();
            const auto atStop = heardIndex(t0);
            for (size_t i = framesIn(r); atStop && i-- > *atStop;) {
                if (!named(frameAt(r, i))) continue;
                heardAfter = std::max(heardAfter, 1000.0 * double(i - *atStop) / kRate);
                break;
            }
        }
    }
    state.counters["stop_shown_most_ms"] = most;
    if (!frozen) state.counters["heard_after_most_ms"] = heardAfter;
    state.counters["load"] = load();
}

// Plays `path` with aplay at its default buffer to the server's default sink.
void aplay(const std::string& path) {
    pid_t pid = bench::spawnQuiet({"aplay", "-q", path});
    if (pid < 0) return;
    waitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 60) ? void(pid = -1) : bench::endProcess(pid);
}

void BM_DropOuts(benchmark::State& state) {
    if (!ready(state)) return;
    const std::string path = namedWav("dropouts.wav", 10);
    pid_t stress = bench::spawnQuiet({"stress-ng", "--cpu", "8", "--quiet"}, true);
    if (stress < 0) {
        state.SkipWithError("stress-ng did not start (scripts/deps installs it)");
        return;
    }
    int ours = 0, theirs = 0;
    double loadSeen = 0;
    for (auto _ : state) {
        size_t from = framesIn(server().recorder.soFar());
        {
            auto core = playing(path);
            bool started = false;
            waitUntil(
                [&] {
                    const auto st = core->status();
                    started = started || st.playing;
                    return started && !st.playing;
                },
                60);
        }
        playedOut(from);
        ours = dropOuts(server().recorder.soFar(), from);
        loadSeen = load();
        from = framesIn(server().recorder.soFar());
        aplay(path);
        playedOut(from);
        theirs = dropOuts(server().recorder.soFar(), from);
    }
    bench::endProcess(stress);
    state.counters["quavel"] = ours;
    state.counters["aplay"] = theirs;
    state.counters["load"] = loadSeen;
}

}  // namespace

BENCHMARK(BM_Volume)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tone)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Position)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopInDrain)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropOuts)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
