// The playback core end to end on ALSA's `file` recorder (no sound card):
//  - time from a play command to the first rendered frame, and for a seek;
//  - CPU time to play 60 s of 24/96 FLAC at x8 pace, beside
//    `ffmpeg -threads 1 -i same.flac -f alsa <same device>` in the same run;
//  - underruns with the full DSP chain at 192 kHz while another core spins;
//  - the same chain dragged (a new tone every 50 ms, each heard at once by
//    rendering again what the output has not reached): underruns and CPU time
//    beside the same playback left alone.
// Fixtures are made at start-up with sox and flac in a temporary HOME whose
// .asoundrc holds the recorder.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "bench_process.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"
#include "support/AlsaCaptureDevices.h"

using namespace quavel;
using quavel::bench::processCpu;
using quavel::bench::runForCpu;

namespace {

std::string gDir;
const std::string kDevice = "quaveltest";
std::string gFlac96, gFlac44, gFlac192;
double gOursCpu = 0, gPeerCpu = 0;

using Clock = std::chrono::steady_clock;

// The recorder is the tests' `quaveltest`: any format, recorded into gDir.
void setUpHome() {
    gDir = test::makeTempDir("core");
    test::writeCaptureDevices(gDir);
}

std::string flac(const std::string& name, int rate, int seconds) {
    const std::string wav = gDir + "/" + name + ".wav", out = gDir + "/" + name + ".flac";
    runForCpu({"sox", "-D", "-r", std::to_string(rate), "-c", "2", "-n", "-b", "24", wav, "synth",
               std::to_string(seconds), "sine", "220-3520", "sine", "330-5000", "synth", "pinknoise", "mix", "vol", "0.5"});
    runForCpu({"flac", "-s", "-f", "-o", out, wav});
    std::filesystem::remove(wav);
    return out;
}

CoreConfig config() {
    CoreConfig cfg;
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == kDevice) cfg.device = d;
    cfg.exclusive = true;
    return cfg;
}

Track track(const std::string& path) {
    Track t;
    t.id = 1;
    t.path = path;
    t.title = "bench";
    return t;
}

void removeCaptures() {
    for (const auto& e : std::filesystem::directory_iterator(gDir))
        if (e.path().extension() == ".raw") std::filesystem::remove(e.path());
}

// Waits, polling the status, until `done` holds.
template <class F>
void until(PlaybackCore& core, F done) {
    while (!done(core.status())) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_PlayToFirstFrame(benchmark::State& state) {
    PlaybackCore core;
    core.setConfig(config());
    core.setQueue({track(gFlac44)});
    for (auto _ : state) {
        const auto t0 = Clock::now();
        core.send(CoreCommand::play(0, 0));
        until(core, [](const CoreStatus& s) { return s.position > 0; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        core.send(CoreCommand::stop());
        until(core, [](const CoreStatus& s) { return !s.playing; });
    }
    core.shutdown();
    removeCaptures();
}
BENCHMARK(BM_PlayToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SeekToFirstFrame(benchmark::State& state) {
    PlaybackCore core;
    core.setConfig(config());
    core.setQueue({track(gFlac44)});
    core.send(CoreCommand::play(0, 0));
    until(core, [](const CoreStatus& s) { return s.position > 0; });
    double target = 1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        core.send(CoreCommand::seek(target));
        until(core, [&](const CoreStatus& s) { return s.position > target && s.position < target + 0.5; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        target = target >= 8 ? 1 : target + 1;
    }
    core.shutdown();
    removeCaptures();
}
BENCHMARK(BM_SeekToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Plays the whole queue; returns the most underruns seen before its last 0.1 s.
uint64_t playToEnd(PlaybackCore& core) {
    core.send(CoreCommand::play(0, 0));
    uint64_t underruns = 0;
    bool started = false;
    for (;;) {
        const auto s = core.status();
        started = started || s.playing;
        if (s.index && s.position + 0.1 < s.duration) underruns = std::max(underruns, s.underruns);
        if (started && !s.playing) return underruns;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void BM_Play60sFlac96AtX8(benchmark::State& state) {
    for (auto _ : state) {
        const double c0 = processCpu();
        {
            PlaybackCore::Services services;
            services.outputPace = 8;
            PlaybackCore core(services);
            core.setConfig(config());
            core.setQueue({track(gFlac96)});
            playToEnd(core);
            core.shutdown();
        }
        gOursCpu = processCpu() - c0;
        state.counters["cpu_s"] = gOursCpu;
    }
    removeCaptures();
}
BENCHMARK(BM_Play60sFlac96AtX8)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Peer_ffmpeg60sFlac96(benchmark::State& state) {
    for (auto _ : state) {
        gPeerCpu = runForCpu({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", gFlac96, "-f", "alsa",
                              kDevice});
        state.counters["cpu_s"] = gPeerCpu;
    }
    removeCaptures();
}
BENCHMARK(BM_Peer_ffmpeg60sFlac96)->Iterations(1)->Unit(benchmark::kSecond);

// The full chain: preamp, a ten-band EQ, balance, crossfeed, polarity and the tower's section.
CoreConfig fullDsp() {
    CoreConfig cfg = config();
    DSPModule eq = DSPModule::make(DSPKind::eq);
    for (size_t i = 0; i < eq.bands.size(); ++i) eq.bands[i].gainDB = (i % 2 ? -3.0 : 4.0);
    cfg.chain.modules = {DSPModule::make(DSPKind::preamp), eq, DSPModule::make(DSPKind::balance),
                         DSPModule::make(DSPKind::crossfeed), DSPModule::make(DSPKind::polarity)};
    cfg.chain.modules[2].balance = 0.2;
    TowerTone tone;
    tone.bass = 3;
    tone.treble = -2;
    tone.loudness = true;
    tone.left[3] = tone.right[3] = 2;
    cfg.chain.tower = tone;
    cfg.chainVersion = 1;
    return cfg;
}

void BM_UnderrunsFullDspAt192kWithALoadedCore(benchmark::State& state) {
    std::atomic<bool> spin{true};
    std::thread load([&] {
        volatile double x = 1;
        while (spin.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
    });
    const CoreConfig cfg = fullDsp();
    for (auto _ : state) {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setQueue({track(gFlac192)});
        state.counters["underruns"] = double(playToEnd(core));
        state.counters["dsp_stages"] = double(core.status().dspActive.size());
        core.shutdown();
    }
    spin = false;
    load.join();
    removeCaptures();
}
BENCHMARK(BM_UnderrunsFullDspAt192kWithALoadedCore)->Iterations(1)->Unit(benchmark::kSecond);


double gSteadyCpu = 0, gDragCpu = 0;

// Five seconds of 24/192 FLAC in real time with the full chain; with `drag`,
// the tower's bass moves by 0.5 dB every 50 ms.
void playWithTone(benchmark::State& state, bool drag) {
    for (auto _ : state) {
        const double c0 = processCpu();
        PlaybackCore core;
        CoreConfig cfg = fullDsp();
        core.setConfig(cfg);
        core.setQueue({track(gFlac192)});
        std::atomic<bool> playing{true};
        int changes = 0;
        std::thread dragger([&] {
            if (!drag) return;
            while (playing.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                cfg.chain.tower->bass = (++changes % 24) * 0.5 - 6;
                ++cfg.chainVersion;
                core.setConfig(cfg);
            }
        });
        state.counters["underruns"] = double(playToEnd(core));
        playing = false;
        dragger.join();
        core.shutdown();
        (drag ? gDragCpu : gSteadyCpu) = processCpu() - c0;
        state.counters["cpu_s"] = processCpu() - c0;
        state.counters["changes"] = changes;
    }
    removeCaptures();
}

void BM_FullDspAt192kLeftAlone(benchmark::State& state) { playWithTone(state, false); }
BENCHMARK(BM_FullDspAt192kLeftAlone)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FullDspAt192kToneDraggedEvery50ms(benchmark::State& state) { playWithTone(state, true); }
BENCHMARK(BM_FullDspAt192kToneDraggedEvery50ms)->Iterations(1)->Unit(benchmark::kSecond);

void setUp() {
    setUpHome();
    gFlac44 = flac("cd", 44100, 12);
    gFlac96 = flac("hr96", 96000, 60);
    gFlac192 = flac("hr192", 192000, 5);
}

void report() {
    if (gSteadyCpu > 0 && gDragCpu > 0)
        std::printf("\nFull chain at 192 kHz for 5 s: %.2f s CPU left alone, %.2f s with the tone dragged: %.2fx\n",
                    gSteadyCpu, gDragCpu, gDragCpu / gSteadyCpu);
    if (gOursCpu > 0 && gPeerCpu > 0)
        std::printf("\n60 s of FLAC 24/96 to the recorder: quavel %.2f s CPU (x8 pace), ffmpeg -threads 1 %.2f s CPU: "
                    "%.2fx\n",
                    gOursCpu, gPeerCpu, gOursCpu / gPeerCpu);
}

const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
