// Smallest benchmark program: keeps the bench build honest until real ones land.
#include <benchmark/benchmark.h>

#include <string>

#include "Version.h"

static void BM_VersionString(benchmark::State& state) {
    for (auto _ : state) {
        std::string v(quavel::kVersion);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VersionString);
