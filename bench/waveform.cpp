// The waveform outline of a 10-minute 24/96 FLAC (decode and binning on one
// core, CPU time) beside `ffmpeg -threads 1 -f null` decoding the same file
// in the same run, and a disk-cache hit (reading and checking a 1920-byte
// outline file). The fixture is made at start-up with sox and flac.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/DecoderFactory.h"
#include "Library/WaveformStore.h"
#include "bench_process.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

using quavel::bench::runForCpu;

namespace {

// Set by makeFixture, so setUp has to run before the benchmarks that read these paths.
std::string gDir;
std::string gFlac;
// Mean CPU seconds per iteration, 0 until the benchmark concerned has stored its figure.
double gOurs = 0, gPeer = 0;

double threadCpu() {
    // Counts the calling thread alone: sleeping adds nothing, and neither does work done on other
    // threads.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void makeFixture() {
    gDir = quavel::test::makeTempDir("waveform");
    const std::string wav = gDir + "/long.wav";
    gFlac = gDir + "/long.flac";
    runForCpu({"sox", "-D", "-r", "96000", "-c", "2", "-n", "-b", "24", wav, "synth", "600", "sine", "220-3520",
               "sine", "330-5000", "synth", "pinknoise", "mix", "vol", "0.5"});
    runForCpu({"flac", "-s", "-f", "-o", gFlac, wav});
    // 600 s at 96000 frames of 6 bytes is about 346 MB of WAV, not needed once the FLAC exists.
    std::filesystem::remove(wav);
}

void BM_Outline(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        // Opening the decoder falls inside the measured span, as ffmpeg's opening of the file does
        // in its own run.
        const double t0 = threadCpu();
        auto decoder = quavel::DecoderFactory::open(gFlac, quavel::DSDOutputMode::pcm88, 0, [](double) { return false; });
        auto outline = quavel::WaveformStore::compute(*decoder, [] { return false; });
        benchmark::DoNotOptimize(outline);
        const double spent = threadCpu() - t0;
        state.SetIterationTime(spent);
        cpu += spent;
    }
    // The library may call this function several times with growing iteration counts; the last
    // call's mean is the one that stays.
    gOurs = cpu / double(state.iterations());
}
// Manual time makes the 3 s minimum apply to the CPU seconds handed to SetIterationTime, not to
// wall time.
BENCHMARK(BM_Outline)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_FfmpegNull(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        const double spent =
            runForCpu({"ffmpeg", "-nostdin", "-threads", "1", "-v", "error", "-i", gFlac, "-f", "null", "-"});
        // A negative figure marks a failed run; returning here leaves gPeer unassigned by this
        // call.
        if (spent < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(spent);
        cpu += spent;
    }
    gPeer = cpu / double(state.iterations());
}
BENCHMARK(BM_FfmpegNull)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_DiskCacheHit(benchmark::State& state) {
    const std::string file = gDir + "/hit.wf";
    // Written once ahead of the loop, so only readFile is timed.
    quavel::WaveformStore::writeFile(file, quavel::WaveformStore::Peaks(quavel::WaveformStore::kBins, 0.5f));
    for (auto _ : state) benchmark::DoNotOptimize(quavel::WaveformStore::readFile(file));
}
BENCHMARK(BM_DiskCacheHit)->Unit(benchmark::kMicrosecond);


void setUp() {
    makeFixture();
}

void report() {
    // A filter that leaves out either benchmark keeps its figure at 0, and no ratio is printed.
    // The limit is only text: 1300 ms against 1000 ms prints 1.30x and fails nothing.
    if (gOurs > 0 && gPeer > 0)
        std::printf("\noutline of 10 min 24/96 FLAC: %.0f ms CPU, ffmpeg -f null %.0f ms CPU: %.2fx (limit 1.30x)\n",
                    gOurs * 1000, gPeer * 1000, gOurs / gPeer);
}

// Initialised before main, which is how the hooks get registered without a call from this file's
// functions.
const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
