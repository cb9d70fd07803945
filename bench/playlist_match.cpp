// Matching imported playlist rows against a synthetic library of 100,000
// tracks, 2,000 of them titled "Intro": the key of one text, building the
// library-side index once per revision, 5,000 typical rows (mostly unique
// titles, some by path, some unknown), and 5,000 "Intro" rows that each score
// all 2,000 same-titled tracks.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PlaylistImport/MatchIndex.h"
#include "PlaylistImport/PlaylistMatch.h"
#include "synthetic_library.h"

using namespace quavel;
using PlaylistImport::MatchIndex;
using PlaylistImport::Row;

namespace {

constexpr int kTracks = 100000;
constexpr int kIntros = 2000;
constexpr int kRows = 5000;

// Every 50th track is an "Intro" (2,000 of them); the others carry unique titles.
const TrackList& library() {
    static const TrackList list = std::make_shared<const std::vector<Track>>(
        bench::syntheticLibrary(kTracks, [](int i, Track& t) {
            if (i % 50 == 0) t.title = "Intro";
            else t.title += " " + std::to_string(i);
        }));
    return list;
}

const MatchIndex& index() {
    static const MatchIndex built(library());
    return built;
}

// Rows as a text export from another player gives them: four in five by title,
// artist and length (a fifth of those with a " (Remastered)" note), one in ten
// by path, one in ten unknown.
std::vector<Row> typicalRows() {
    std::vector<Row> rows;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kTracks - 1);
    for (int i = 0; i < kRows; ++i) {
        const Track& t = (*library())[pick(rng)];
        if (i % 10 == 0)
            rows.push_back({"", "", "", t.path, 0});
        else if (i % 10 == 1)
            rows.push_back({"Desconocida " + std::to_string(i), "Nadie", "", "/otro/disco/" + std::to_string(i) + ".mp3", 0});
        else
            rows.push_back({t.title + (i % 5 == 2 ? " (Remastered)" : ""), t.artist, "", "", t.duration + 1});
    }
    return rows;
}

void BM_Key(benchmark::State& state) {
    const std::string text = "Canción Azul (Remastered 2009) feat. Marta Sol";
    for (auto _ : state) benchmark::DoNotOptimize(PlaylistImport::key(text));
}
BENCHMARK(BM_Key);

void BM_BuildIndex(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MatchIndex(library()));
}
BENCHMARK(BM_BuildIndex)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Match5000TypicalRows(benchmark::State& state) {
    const auto rows = typicalRows();
    (void)index();
    size_t matched = 0;
    for (auto _ : state) matched = PlaylistImport::match(rows, index(), "/p/lista.csv").matched.size();
    state.counters["matched"] = double(matched);
}
BENCHMARK(BM_Match5000TypicalRows)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Match5000IntroRows(benchmark::State& state) {
    std::vector<Row> rows;
    for (int i = 0; i < kRows; ++i) rows.push_back({"Intro", "Artista " + std::to_string(i % 1000), "", "", 200});
    (void)index();
    size_t matched = 0;
    for (auto _ : state) matched = PlaylistImport::match(rows, index(), "/p/intros.m3u").matched.size();
    state.counters["matched"] = double(matched);
    state.counters["scorings"] = double(kRows) * kIntros;
}
BENCHMARK(BM_Match5000IntroRows)->Iterations(3)->Unit(benchmark::kMillisecond);

// What one import of 5,000 rows costs when the index is built for it.
void BM_BuildIndexAndMatch5000(benchmark::State& state) {
    const auto rows = typicalRows();
    for (auto _ : state) benchmark::DoNotOptimize(PlaylistImport::match(rows, MatchIndex(library()), "/p/lista.csv"));
}
BENCHMARK(BM_BuildIndexAndMatch5000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
