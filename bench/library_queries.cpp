// Library queries over a synthetic library of 100,000 tracks in 10,000 albums:
// search latency per query (p50 and p99 over many runs, beside a plain
// per-track substring loop over the same texts), building the search index
// and the albums once per revision, the listening smart lists with 100,000
// statistics entries, the artists list, duplicates, the sample-rate breakdown
// and edition groups.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Library/AlbumEditions.h"
#include "Library/Duplicates.h"
#include "Library/LibraryQueries.h"
#include "Library/RateHistogram.h"
#include "Library/SearchIndex.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "Platform/Text.h"
#include "synthetic_library.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

constexpr int kTracks = 100000;

const char* const kGenres[] = {"Jazz", "Rock", "Clásica", "Pop", "Folk", "Electrónica", "Flamenco", "Blues"};
const char* const kEditions[] = {"", "", "", " (Remastered)", " [Deluxe Edition]", " - 2009 Remaster", " (Mono)"};

// 10,000 albums by 1,000 artists, a third of the tracks 24-bit 96 kHz, some albums marked as editions.
const TrackList& library() {
    static const TrackList list = std::make_shared<const std::vector<Track>>(
        bench::syntheticLibrary(kTracks, [](int i, Track& t) {
            const int album = i / 10, artist = album / 10;
            t.album += kEditions[album % std::size(kEditions)];
            t.genre = kGenres[artist % std::size(kGenres)];
            if (i % 3 == 0) t.sampleRate = 96000, t.bitDepth = 24;
        }));
    return list;
}

const SearchIndex& index() {
    static const SearchIndex built(library());
    return built;
}

const std::vector<Album>& albums() {
    static const std::vector<Album> grouped = LibraryQueries::groupAlbums(library());
    return grouped;
}

// Statistics for every track: a play count, a last-played time, one favourite in ten.
PlayStats& stats() {
    static ManualClock clock;
    static PlayStats* loaded = [] {
        nlohmann::json plays = nlohmann::json::object(), last = nlohmann::json::object(),
                       favorites = nlohmann::json::array();
        for (const Track& t : *library()) {
            plays[t.path] = t.id % 50 + 1;
            last[t.path] = 1.7e9 + double(t.id % 1000);
            if (t.id % 10 == 0) favorites.push_back(t.path);
        }
        const std::string file = quavel::test::makeTempDir("queries") + "/stats.json";
        std::ofstream(file) << nlohmann::json{{"favorites", favorites}, {"plays", plays}, {"lastPlayed", last}}.dump();
        return new PlayStats(file, clock);  // kept for the program's life
    }();
    return *loaded;
}

// Runs `query` many times and reports the median and the 99th percentile.
template <class Fn>
void latency(benchmark::State& state, Fn query) {
    std::vector<double> ms;
    size_t found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = query();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["found"] = double(found);
}

const char* const kQueries[] = {"amor", "cancion", "noche azul", "ÉXITOS corazon 7", "artista 42", "ñandu", "a",
                                "zzzz", "musica flac", "rock noche camino"};

// The query itself: the positions of the matching tracks.
void BM_Search(benchmark::State& state) {
    const std::string query = kQueries[state.range(0)];
    state.SetLabel(query);
    (void)index();
    latency(state, [&] {
        return LibraryQueries::trackPositions(index(), query, std::nullopt, stats(), 1.7e9).size();
    });
}
BENCHMARK(BM_Search)->DenseRange(0, std::size(kQueries) - 1)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same with the matching tracks copied out, as filteredTracks returns them.
void BM_SearchCopyingTracks(benchmark::State& state) {
    const std::string query = kQueries[state.range(0)];
    state.SetLabel(query);
    (void)index();
    latency(state, [&] {
        return LibraryQueries::filteredTracks(index(), query, std::nullopt, stats(), 1.7e9).size();
    });
}
BENCHMARK(BM_SearchCopyingTracks)->DenseRange(0, std::size(kQueries) - 1)->Iterations(50)->Unit(benchmark::kMillisecond);

// The same words tested text by text with std::string::find, folding only
// the query: what a plain loop over the stored texts costs.
void BM_SearchPlainLoop(benchmark::State& state) {
    const std::string query = kQueries[state.range(0)];
    state.SetLabel(query);
    std::vector<std::string> texts;
    for (size_t i = 0; i < library()->size(); ++i) texts.emplace_back(index().textAt(i));
    latency(state, [&] {
        const auto words = SearchIndex::queryWords(query);
        size_t found = 0;
        for (const std::string& text : texts)
            found += std::all_of(words.begin(), words.end(),
                                 [&](const std::string& w) { return text.find(w) != std::string::npos; });
        return found;
    });
}
BENCHMARK(BM_SearchPlainLoop)->DenseRange(0, std::size(kQueries) - 1)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_FilteredAlbums(benchmark::State& state) {
    (void)index();
    (void)albums();
    latency(state, [&] { return LibraryQueries::filteredAlbums(albums(), index(), "noche azul").size(); });
}
BENCHMARK(BM_FilteredAlbums)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_SmartList(benchmark::State& state) {
    const auto list = SmartList(state.range(0));
    state.SetLabel(std::string(rawValue(list)));
    (void)index();
    (void)stats();
    latency(state, [&] { return LibraryQueries::trackPositions(index(), "", list, stats(), 1.7e9).size(); });
}
BENCHMARK(BM_SmartList)
    ->Arg(int(SmartList::favorites))
    ->Arg(int(SmartList::played))
    ->Arg(int(SmartList::mostPlayed))
    ->Arg(int(SmartList::hiRes))
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_BuildSearchIndex(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SearchIndex(library()));
}
BENCHMARK(BM_BuildSearchIndex)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GroupAlbums(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(LibraryQueries::groupAlbums(library()));
}
BENCHMARK(BM_GroupAlbums)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Artists(benchmark::State& state) {
    (void)albums();
    for (auto _ : state) benchmark::DoNotOptimize(LibraryQueries::artists(albums()));
}
BENCHMARK(BM_Artists)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Duplicates(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Duplicates::find(*library()));
}
BENCHMARK(BM_Duplicates)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RateHistogram(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rateHistogram(*library()));
}
BENCHMARK(BM_RateHistogram)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_GroupEditions(benchmark::State& state) {
    (void)albums();
    for (auto _ : state) benchmark::DoNotOptimize(AlbumEditions::groupEditions(albums()));
    state.counters["albums"] = double(albums().size());
}
BENCHMARK(BM_GroupEditions)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
