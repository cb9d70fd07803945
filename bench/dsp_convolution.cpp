// Convolution speed in × real time (stereo), beside SoX's `fir` effect on the
// same response and input in the same run. Targets: an 8 s response at 96 kHz
// at least 2× real time on one core; at 192 kHz at least 1× with the two lanes
// on two threads.
#include <benchmark/benchmark.h>

#include "Engine/DSP/ConvolutionStage.h"
#include "Engine/DSP/IRStore.h"
#include "support/TestEnvironment.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quavel::ConvolutionStage;

constexpr int kChunk = 4096;
constexpr double kSoxInputSeconds = 20;

std::vector<float> decayingNoise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    const double tau = double(n) / 6.0;  // about -52 dB at the end
    for (size_t i = 0; i < n; ++i) v[i] = float(dist(rng) * std::exp(-double(i) / tau) * 0.005);
    return v;
}

std::string workDir() {
    static const std::string dir = quavel::test::makeTempDir("convolution");
    return dir;
}

// Runs a program with an argv array (no shell); returns its exit code.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same response for both engines: a text coefficient file for SoX.
const std::vector<float>& response(int seconds, int rate) {
    static std::map<std::pair<int, int>, std::vector<float>> cache;
    auto& ir = cache[{seconds, rate}];
    if (ir.empty()) ir = decayingNoise(size_t(seconds) * size_t(rate), unsigned(seconds * 1000 + rate));
    return ir;
}

std::string coefficientFile(int seconds, int rate) {
    const std::string path = workDir() + "/ir_" + std::to_string(seconds) + "_" + std::to_string(rate) + ".txt";
    if (access(path.c_str(), R_OK) == 0) return path;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    for (float c : response(seconds, rate)) std::fprintf(f, "%.9g\n", double(c));
    std::fclose(f);
    return path;
}

std::string inputFile(int rate) {
    const std::string path = workDir() + "/in_" + std::to_string(rate) + ".wav";
    if (access(path.c_str(), R_OK) == 0) return path;
    run({"sox", "-q", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "32", "-e", "floating-point", path,
         "synth", std::to_string(kSoxInputSeconds), "whitenoise", "vol", "0.5"});
    return path;
}

void BM_Convolution(benchmark::State& state) {
    const int seconds = int(state.range(0));
    const int rate = int(state.range(1));
    const bool parallel = state.range(2) != 0;
    const auto& ir = response(seconds, rate);
    ConvolutionStage stage({ir, ir}, ConvolutionStage::calibration(), parallel);
    const std::vector<float> source = decayingNoise(size_t(kChunk) * 2, 99);
    std::vector<float> buf(source.size());
    for (auto _ : state) {
        // Fresh input each time: feeding the output back would decay into
        // subnormal numbers and time those instead.
        std::copy(source.begin(), source.end(), buf.begin());
        stage.process(buf.data(), kChunk, 2);
        benchmark::ClobberMemory();
    }
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kChunk / rate, benchmark::Counter::kIsRate);
    state.counters["partitions"] = stage.partitions(0);
}

void BM_SoxFir(benchmark::State& state) {
    const int seconds = int(state.range(0));
    const int rate = int(state.range(1));
    const std::string coefs = coefficientFile(seconds, rate);
    const std::string in = inputFile(rate);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = run({"sox", "-q", in, "-n", "fir", coefs});
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError("sox failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["xRealTime"] =
        benchmark::Counter(double(state.iterations()) * kSoxInputSeconds, benchmark::Counter::kIsRate);
}

// Preparing an 8 s response recorded at 44.1 kHz for 96 kHz playback (read,
// very-high-quality conversion, spectra, normalisation): the work the store's
// thread does before a new response joins the chain.
void BM_PrepareImpulseResponse(benchmark::State& state) {
    const std::string folder = workDir() + "/ir";
    mkdir(folder.c_str(), 0700);
    run({"sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point", folder + "/room.wav", "synth",
         "8", "whitenoise", "fade", "0", "8", "7.9", "vol", "0.01"});
    for (auto _ : state) {
        quavel::IRStore store(folder);  // a fresh cache each time
        benchmark::DoNotOptimize(store.prepared("room.wav", 96000));
    }
}

void convolutionArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"irSeconds", "rate", "twoThreads"});
    for (int rate : {48000, 96000, 192000})
        for (int seconds : {1, 4, 8}) b->Args({seconds, rate, 0});
    b->Args({8, 96000, 1});
    b->Args({8, 192000, 1});
}

void soxArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"irSeconds", "rate"});
    for (int rate : {48000, 96000, 192000})
        for (int seconds : {1, 4, 8}) b->Args({seconds, rate});
}

}  // namespace

BENCHMARK(BM_Convolution)->Apply(convolutionArgs)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoxFir)->Apply(soxArgs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PrepareImpulseResponse)->Iterations(3)->Unit(benchmark::kMillisecond);
