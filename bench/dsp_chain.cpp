// Cost of the DSP chain per 4096-frame stereo chunk at 44.1 … 384 kHz: a
// five-band EQ with crossfeed, the tower's tone section at full load (ten
// graphic bands and both shelves per channel: 24 biquads), and both together.
#include <benchmark/benchmark.h>

#include "Engine/DSP/DSPProcessor.h"
#include "Engine/DSP/IRStore.h"

#include <cmath>
#include <vector>

namespace {

using namespace quavel;

constexpr int kChunk = 4096;

DSPChain makeChain(bool rack, bool tower) {
    DSPChain chain;
    chain.modules.push_back(DSPModule::make(DSPKind::preamp));
    if (rack) {
        DSPModule eq = DSPModule::make(DSPKind::eq);
        const double gains[] = {4, -3, 2, -2, 3};
        for (size_t i = 0; i < eq.bands.size(); ++i) eq.bands[i].gainDB = gains[i];
        chain.modules.push_back(eq);
        chain.modules.push_back(DSPModule::make(DSPKind::crossfeed));
    }
    if (tower) {
        TowerTone tone;
        for (int i = 0; i < 10; ++i) {
            tone.left[size_t(i)] = (i % 2 ? -2.0 : 3.0);
            tone.right[size_t(i)] = (i % 2 ? 2.5 : -1.5);
        }
        tone.bass = 3;
        tone.treble = -2;
        tone.loudness = true;
        tone.balance = 0.1;
        chain.tower = tone;
    }
    return chain;
}

void BM_Chain(benchmark::State& state) {
    const double rate = double(state.range(0));
    const bool rack = state.range(1) & 1, tower = state.range(1) & 2;
    DSPProcessor processor(makeChain(rack, tower), rate, 2, 0);
    std::vector<float> buf(size_t(kChunk) * 2);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = 0.25f * std::sin(0.001f * float(i));
    const std::vector<float> source = buf;
    for (auto _ : state) {
        state.PauseTiming();
        buf = source;  // keep the signal from decaying into denormals
        state.ResumeTiming();
        benchmark::DoNotOptimize(processor.process(buf.data(), kChunk));
    }
    state.counters["stages"] = double(processor.stages().size());
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kChunk / rate, benchmark::Counter::kIsRate);
}

void chainArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"rate", "load"});  // load: 1 EQ + crossfeed, 2 tower, 3 both
    for (int load : {1, 2, 3})
        for (int rate : {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}) b->Args({rate, load});
}

}  // namespace

BENCHMARK(BM_Chain)->Apply(chainArgs)->Unit(benchmark::kMicrosecond);
