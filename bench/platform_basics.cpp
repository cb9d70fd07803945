// Costs of the platform helpers that sit on hot paths: folding titles for
// search, FNV keys for the cache, SHA-256 over files, and settings updates.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Crypto.h"
#include "Platform/Fnv.h"
#include "Platform/Settings.h"
#include "Platform/Text.h"
#include "support/TestEnvironment.h"

using namespace quavel;

static void BM_TextFold(benchmark::State& state) {
    const std::string title = "Ñandú — Canción Única (Versión Acústica) · Dvořák Straße";
    for (auto _ : state) benchmark::DoNotOptimize(Text::fold(title));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextFold);

static void BM_Fnv1a64Path(benchmark::State& state) {
    const std::string path = "/home/user/Música/Artista/Álbum (2021)/07 - Canción larga de verdad.flac";
    for (auto _ : state) benchmark::DoNotOptimize(fnv1a64HexUpper(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(path.size()));
}
BENCHMARK(BM_Fnv1a64Path);

static void BM_Sha256(benchmark::State& state) {
    const std::string data(size_t(state.range(0)), 'q');
    for (auto _ : state) benchmark::DoNotOptimize(Crypto::sha256(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(1 << 10)->Arg(1 << 20);

// Updates from several threads at once; writes to disk are coalesced behind them.
static void BM_SettingsUpdate(benchmark::State& state) {
    static Settings* settings = nullptr;
    if (state.thread_index() == 0) {
        settings = new Settings(quavel::test::makeTempDir("settings") + "/settings.json");
    }
    for (auto _ : state)
        settings->update("count", [](const std::optional<Json>& v) { return v ? v->get<int64_t>() + 1 : 1; });
    if (state.thread_index() == 0) {
        settings->flush();
        const auto dir = std::filesystem::path(settings->filePath()).parent_path();
        delete settings;
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_SettingsUpdate)->Threads(1)->Threads(8);
