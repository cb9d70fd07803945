// The DSP rack's costs. A slider drag of 100 steps in the band editor: the
// time from each step to the engine's new configuration (the chain copied,
// stored under the device, saved and pushed), and how many times the settings
// file is written for the whole drag (the write is coalesced, the last value
// wins). The analysis of a 2^21-point impulse response on a worker (target
// under 1 s). One paint of the EQ curve with 5, 20 and 50 bands.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QToolButton>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "bench_player.h"
#include "Engine/DSP/IRStore.h"
#include "Engine/DeviceBackend.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "UI/DSP/BandEditor.h"
#include "UI/DSP/DSPRackView.h"
#include "UI/DSP/EQCurve.h"
#include "UI/DSP/LabeledSlider.h"
#include "UI/DSP/ModuleCard.h"
#include "UI/DSP/ModuleEditor.h"
#include "UI/Kit/GoldSlider.h"

namespace {

using namespace quavel;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using bench::freshDir;
using bench::TimedEngine;

void BM_SliderDragToEngine(benchmark::State& state) {
    const fs::path dir = freshDir("rack");
    bench::BenchPlayer rig(dir);
    Settings& settings = rig.settings;
    TimedEngine* engine = rig.engine;
    Player& player = *rig.player;
    // A realistic chain: preamp, two five-band EQs, crossfeed, on three devices' worth of settings.
    DSPChain chain = DSPChain::defaultChain();
    chain.modules.push_back(DSPModule::make(DSPKind::eq));
    chain.modules.push_back(DSPModule::make(DSPKind::crossfeed));
    player.setChain(chain);
    settings.flush();

    DSPRackView rack(player);
    rack.resize(360, 900);
    ModuleCard* card = rack.cards()[1];
    card->expandButton()->click();
    LabeledSlider* frequency = card->editor()->bandEditors()[2]->frequencyRow();

    bench::SettingsWrites writes(dir);
    auto countWrites = [&] { return writes.take(); };

    constexpr int kSteps = 100;
    double totalWrites = 0, totalMicros = 0, worstMicros = 0;
    int drags = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            const double p = 2.0 + 2.0 * i / kSteps;
            const auto start = SteadyClock::now();
            emit frequency->slider()->valueChanged(p);
            const double us = std::chrono::duration<double, std::micro>(engine->lastConfig - start).count();
            totalMicros += us;
            worstMicros = std::max(worstMicros, us);
        }
        state.PauseTiming();
        settings.flush();
        totalWrites += countWrites();
        ++drags;
        state.ResumeTiming();
    }
    state.counters["us_per_step_to_engine"] = totalMicros / (double(drags) * kSteps);
    state.counters["worst_step_us"] = worstMicros;
    state.counters["settings_writes_per_100_steps"] = totalWrites / drags;
    state.counters["engine_configs"] = engine->configs;
}
BENCHMARK(BM_SliderDragToEngine)->Unit(benchmark::kMillisecond)->Iterations(20);

// A 16-bit stereo WAV of decaying noise, `frames` long.
std::string writeWav(const fs::path& path, int rate, int frames) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.2);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            pcm[size_t(i) * 2 + c] =
                int16_t(std::clamp(noise(rng) * std::exp(-6.0 * i / frames), -1.0, 1.0) * 32767);
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(bytes));
    return path.string();
}

// 20 s at 96 kHz: 1,920,000 frames, analysed with a 2^21-point FFT.
void BM_IRAnalysisOnAWorker(benchmark::State& state) {
    const fs::path dir = freshDir("ir");
    IRStore store((dir / "IR").string());
    const std::string file = store.importFile(writeWav(dir / "sala.wav", 96000, 1'920'000)).file;
    for (auto _ : state) {
        auto info = std::async(std::launch::async, [&] { return store.info(file); }).get();
        benchmark::DoNotOptimize(info.curveDB.data());
    }
}
BENCHMARK(BM_IRAnalysisOnAWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EQCurvePaint(benchmark::State& state) {
    DSPChain chain;
    DSPModule eq = DSPModule::make(DSPKind::eq);
    eq.bands.clear();
    for (int i = 0; i < state.range(0); ++i) {
        EQBand b;
        b.frequency = 20 * std::pow(1000.0, double(i) / double(state.range(0)));
        b.gainDB = (i % 2 ? 3 : -3);
        b.q = 1.4;
        eq.bands.push_back(b);
    }
    chain.modules = {eq};
    EQCurve curve;
    curve.resize(330, 130);
    curve.setInputs(chain, 96000);
    QImage image(330, 130, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        curve.render(&image);
    }
}
BENCHMARK(BM_EQCurvePaint)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
