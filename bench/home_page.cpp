// The home page over a large library: 100,000 tracks in 10,000 albums,
// 200,000 listening events and 20,000 statistics entries. Each card's figures
// as the Quavel.home thread works them out, the whole digest, and what one
// recorded play costs the main thread: the snapshot, and the page refresh
// (snapshot, applying the digest and the repaints it causes) measured as the
// time the main thread spends inside the event loop's work, with the digest
// worked out on its own thread meanwhile. Target: under 16 ms per refresh.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimeZone>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Library/ArtistPortraits.h"
#include "Library/HomeDigest.h"
#include "Library/HomeFeed.h"
#include "Library/Library.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Player/Player.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "UI/Pages/HomeView.h"
#include "synthetic_library.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;
using Clk = std::chrono::steady_clock;

constexpr int kTracks = 100'000, kEvents = 200'000, kStats = 20'000;
constexpr double kNow = 1.75e9;
const char* const kGenres[] = {"Jazz", "Rock; Pop", "Soul", "Blues/Rock", "Clásica", "Electrónica", "Folk", "Hip hop",
                               "Flamenco", "Reggae", "Country", "Metal"};

std::string root() {
    static const std::string dir = test::makeTempDir("home");
    return dir;
}

struct World {
    ManualClock clock{kNow};
    std::vector<Track> tracks;
    std::unique_ptr<Library> library;
    std::unique_ptr<PlayStats> stats;
    std::unique_ptr<ListeningLog> log;
    std::unique_ptr<ArtistPortraits> portraits;
    int plays = 0;

    World() {
        tracks = bench::syntheticLibrary(kTracks, [](int i, Track& t) {
            t.genre = kGenres[(i / 10) % std::size(kGenres)];
        });
        library = std::make_unique<Library>();
        library->useRemote("Banco");
        library->applyRemote(tracks);

        nlohmann::json plays = nlohmann::json::object(), last = nlohmann::json::object();
        for (int i = 0; i < kStats; ++i) {
            const Track& t = tracks[size_t(i * (kTracks / kStats))];
            plays[t.path] = 1 + i % 7;
            last[t.path] = kNow - double(i) * 600;
        }
        std::ofstream(root() + "/stats.json")
            << nlohmann::json{{"favorites", nlohmann::json::array()}, {"plays", plays}, {"lastPlayed", last}}.dump();
        stats = std::make_unique<PlayStats>(root() + "/stats.json", clock);

        std::ofstream lines(root() + "/listening.jsonl");
        for (int i = 0; i < kEvents; ++i) {
            const Track& t = tracks[size_t((i * 7919) % kTracks)];
            // Spread over two years, the newest last.
            lines << ListeningLog::encodeLine({t.path, kNow - 2 * 365 * 86400.0 * double(kEvents - i) / kEvents, 120})
                  << '\n';
        }
        lines.close();
        log = std::make_unique<ListeningLog>(root() + "/listening.jsonl", clock);
        portraits = std::make_unique<ArtistPortraits>(
            [](const std::string&, ArtistPortraits::Answer answer) { answer(std::nullopt); }, Http::shared());
    }

    // One play of some track, as the player records it. The clock stands
    // still, so the statistics' own debounced save (a cost of the store, not
    // of the page) does not fall into the page's figures.
    void play() {
        const Track& t = tracks[size_t((plays++ * 104729) % kTracks)];
        stats->recordPlay(t.path);
        log->add({t.path, clock.now() - 200, 200});
    }
};

World* world = nullptr;

HomeSnapshot snapshot() {
    static HomeFeed feed(*world->library, *world->stats, *world->log, world->clock);
    return feed.snapshot();
}

template <class F>
void card(benchmark::State& state, F&& f) {
    const HomeSnapshot s = snapshot();
    const PlayStats::Store store = world->stats->copyStore();
    for (auto _ : state) benchmark::DoNotOptimize(f(s, store));
}

void BM_CardCounters(benchmark::State& state) {
    card(state, [](const HomeSnapshot& s, const PlayStats::Store&) { return HomeDigest::hoursOf(*s.tracks); });
}
void BM_CardRecentlyPlayed(benchmark::State& state) {
    card(state, [](const HomeSnapshot& s, const PlayStats::Store& st) { return RecentActivity::played(*s.albums, st.lastPlayed); });
}
void BM_CardRecentlyAdded(benchmark::State& state) {
    card(state, [](const HomeSnapshot& s, const PlayStats::Store&) { return RecentActivity::added(*s.albums); });
}
void BM_CardListeningWeeks(benchmark::State& state) {
    card(state, [](const HomeSnapshot& s, const PlayStats::Store&) {
        ListeningWeeks weeks;
        const auto days = ListeningWeeks::dayStarts(s.now, s.zone);
        s.log.forEach([&](const ListenEvent& e) { weeks.add(e, days); });
        return weeks.total();
    });
}
void BM_CardBreakdown(benchmark::State& state) {
    const auto period = ListeningBreakdown::Period(state.range(0));
    card(state, [period](const HomeSnapshot& s, const PlayStats::Store& st) {
        auto shot = s;
        shot.period = period;
        return HomeDigest::breakdownOf(shot, st).genres.size();
    });
    state.SetLabel(ListeningBreakdown::name(period));
}
void BM_CardRecentArtists(benchmark::State& state) {
    card(state, [](const HomeSnapshot& s, const PlayStats::Store& st) { return RecentActivity::artists(*s.tracks, st.lastPlayed); });
}
void BM_CardGenres(benchmark::State& state) {
    card(state, [](const HomeSnapshot& s, const PlayStats::Store&) { return Genres::largest(*s.albums); });
}
// The whole digest on the worker, statistics copy included.
void BM_Digest(benchmark::State& state) {
    const HomeSnapshot s = snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(HomeDigest::make(s, world->stats->copyStore()));
}
// Main thread: the snapshot after one recorded play.
void BM_SnapshotAfterPlay(benchmark::State& state) {
    snapshot();
    for (auto _ : state) {
        state.PauseTiming();
        world->play();
        state.ResumeTiming();
        benchmark::DoNotOptimize(snapshot());
    }
}
HomeView::Sources pageSources() {
    HomeView::Sources sources;
    sources.stats = world->stats.get();
    sources.log = world->log.get();
    sources.portraits = world->portraits.get();
    sources.clock = &world->clock;
    sources.fullName = "Lucía";
    return sources;
}

// The main thread's time spent in event-loop work until the page has applied a
// digest newer than `applied` and nothing more is being worked out; the longest turn in `worst`.
double settle(HomeView& view, int applied, double& worst) {
    double busy = 0;
    while (view.applied() <= applied || view.feed().working()) {
        const auto t0 = Clk::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double took = std::chrono::duration<double>(Clk::now() - t0).count();
        busy += took;
        worst = std::max(worst, took);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return busy;
}

// Main thread: opening the home page (building it, copying the log once) until it shows its figures.
void BM_PageOpen(benchmark::State& state) {
    PageContext context;
    context.library = world->library.get();
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = Clk::now();
        HomeView view(context, pageSources());
        view.resize(1400, 900);
        view.show();
        const double build = std::chrono::duration<double>(Clk::now() - t0).count();
        state.SetIterationTime(build + settle(view, 0, worst));
    }
    state.counters["worst_turn_ms"] = worst * 1000;
}

// Main thread: one recorded play with the page open, until the page shows it.
void BM_PageRefreshAfterPlay(benchmark::State& state) {
    PageContext context;
    context.library = world->library.get();
    HomeView view(context, pageSources());
    view.resize(1400, 900);
    view.show();
    double worst = 0;
    settle(view, 0, worst);
    worst = 0;
    for (auto _ : state) {
        const int applied = view.applied();
        world->play();
        state.SetIterationTime(settle(view, applied, worst));
    }
    state.counters["worst_turn_ms"] = worst * 1000;
}

}  // namespace

BENCHMARK(BM_CardCounters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRecentlyPlayed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRecentlyAdded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardListeningWeeks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardBreakdown)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRecentArtists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardGenres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Digest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotAfterPlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRefreshAfterPlay)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

const bool hooked = quavel::bench::hook({.setUp = [] { world = new World; }});
