// The cost of one 20 Hz status for the inspector's and the drawer's live
// views, shown on the offscreen platform, events processed: the signal tab
// (model built, compared, nothing repainted unless it changed), synchronised
// lyrics of 5,000 lines (a bisection, a repaint when the line changes) and
// the queue tab with 10,000 entries (the remaining time from kept sums).
// Each runs 1200 statuses (60 s of playback); the target is under 1 ms each.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include "Network/NetworkDiscovery.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Player/PlayerParts.h"
#include "Library/ArtworkStore.h"
#include "UI/Inspector/QueueView.h"
#include "UI/Inspector/SignalPathView.h"
#include "UI/Inspector/SyncedLyricsView.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;

// What the three benchmarks share: a temporary folder, the settings in it, a player, and the timed
// loop. The player is lent a raw pointer to the settings, so settings is declared before it and
// destroyed after it. Each benchmark creates its Bench first and its view last, so the view goes
// away while the player it refers to still exists.
struct Bench {
    std::string dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Player> player;
    Bench() {
        dir = quavel::test::makeTempDir("inspector");
        settings = std::make_unique<Settings>(dir + "/settings.json");
        PlayerParts parts;
        parts.settings = settings.get();
        // The statuses are published by hand in run(), so the player's own timer is left off.
        parts.runTimer = false;
        player = std::make_unique<Player>(std::move(parts));
    }
    ~Bench() {
        // Shut down while the folder and the settings still exist; the members themselves are
        // destroyed only after this body has run.
        player->shutdown();
        std::filesystem::remove_all(dir);
    }
    // Made-up tracks whose files are not created. Ids start at 1 and ten tracks share an album: i
    // = 125 gives id 126, Album 12 and 185 s.
    std::vector<Track> tracks(int n) const {
        std::vector<Track> out;
        for (int i = 0; i < n; ++i) {
            Track t;
            t.id = i + 1;
            t.path = dir + "/" + std::to_string(i) + ".flac";
            t.title = "Pista " + std::to_string(i);
            t.artist = "Bill Evans Trio";
            t.album = "Album " + std::to_string(i / 10);
            t.duration = 180 + i % 60;
            t.codec = "FLAC";
            t.sampleRate = 96000;
            t.bitDepth = 24;
            t.lossless = true;
            out.push_back(t);
        }
        return out;
    }
    CoreStatus status(int index) const {
        CoreStatus s;
        s.index = index;
        // Follows the numbering of tracks(), where the entry at index has id index + 1.
        s.trackID = index + 1;
        s.playing = true;
        s.duration = 600;
        s.source = SourceFormat{"FLAC", 96000, 24, 2, false, true};
        s.output.streamRate = 96000;
        s.output.deviceRate = 96000;
        s.output.channels = 2;
        s.decode = "FLAC nativo";
        s.bufferFill = 0.8;
        return s;
    }
    // 1200 statuses of a moving position.
    template <class Widget>
    void run(benchmark::State& state, Widget& widget, int index) {
        widget.resize(380, 900);
        widget.show();
        CoreStatus s = status(index);
        player->live().publish(s);
        // Showing the widget and taking in the first status happen here, before the timed loop, so
        // their cost stays out of the figure.
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        long ticks = 0;
        for (auto _ : state) {
            for (int i = 0; i < 1200; ++i) {
                // 0.05 s a step is 20 Hz, so a pass runs from 0 to 59.95 s. The buffer level below
                // cycles through 0.7, 0.8 and 0.9, so consecutive statuses differ in more than the
                // position.
                s.position = i * 0.05;
                s.bufferFill = 0.7 + 0.1 * (i % 3);
                player->live().publish(s);
                // Inside the timed loop, so that the updates and repaints a status queues are
                // counted with it.
                QApplication::processEvents();
                ++ticks;
            }
        }
        // The rate divides the ticks by the measured time and the inversion turns that into
        // seconds per tick: 1200 ticks in 0.6 s give 0.0005. The 1 ms target reads as 0.001 here.
        state.counters["seconds_per_tick"] =
            benchmark::Counter(double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
};

void BM_SignalPathTick(benchmark::State& state) {
    Bench b;
    b.player->play(b.tracks(3), 0);
    NetworkDiscovery discovery(NetworkDiscovery::Sources{});
    SignalPathView::Sources sources;
    sources.outputs.settings = b.settings.get();
    sources.outputs.discovery = &discovery;
    // A fixed answer of 48 kHz for every device, beside the 96 kHz the statuses report, so no real
    // hardware is asked.
    sources.nominalRate = [](uint32_t) { return 48000.0; };
    SignalPathView view(*b.player, sources);
    b.run(state, view, 0);
}
// One iteration is already 1200 statuses, so the time column shows the whole minute of playback
// and the counter shows the single status.
BENCHMARK(BM_SignalPathTick)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SyncedLyrics5000Tick(benchmark::State& state) {
    Bench b;
    std::vector<Lyrics::Line> lines;
    for (int i = 0; i < 5000; ++i) lines.push_back({i * 0.4, "Línea número " + std::to_string(i) + " de la canción"});
    // Set on the class before the view is built, so the timed statuses do not include animation.
    SyncedLyricsView::setAnimated(false);
    SyncedLyricsView view(*b.player, lines);
    b.run(state, view, 0);
}
BENCHMARK(BM_SyncedLyrics5000Tick)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Queue10000Tick(benchmark::State& state) {
    Bench b;
    b.player->play(b.tracks(10000), 0);
    ArtworkStore covers(b.dir + "/covers");
    QueueView view(*b.player, nullptr, &covers);
    // Playback was started at entry 0, but the statuses name entry 5000, which leaves thousands of
    // entries on both sides of the current one.
    b.run(state, view, 5000);
}
BENCHMARK(BM_Queue10000Tick)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
