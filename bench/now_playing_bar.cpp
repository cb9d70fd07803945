// The now-playing bar under 60 s of the player's 20 Hz status (1200 ticks of
// a moving position and changing peaks), shown on the offscreen platform:
// the time per tick including the repaints it causes, and how many paint
// events reached widgets that are not live (the target is none).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Library/ArtworkStore.h"
#include "Library/WaveformStore.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Player/PlayerParts.h"
#include "UI/PlayerViews/NowPlayingBar.h"
#include "support/TestEnvironment.h"

namespace {

// Publishes statuses by hand to a player whose timer is off, so each tick is one new position, one
// new pair of peaks and one pass of the event loop. The bar is shown and settled first; only then
// is the filter installed on the application, where it sorts paint events by whether their target
// is in the live set. Installing it earlier would count the first full paint against the other
// widgets.
class PaintCounter : public QObject {
public:
    std::set<QObject*> live;
    long liveCount = 0, otherCount = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The conditional yields the counter itself, so the increment lands on the one chosen.
        if (event->type() == QEvent::Paint) (live.count(watched) ? liveCount : otherCount)++;
        // False lets the event go on to its widget; true would swallow it and stop the painting.
        return false;
    }
};

void BM_BarTicks(benchmark::State& state) {
    using namespace quavel;
    const std::string dir = test::makeTempDir("bar");
    Settings settings(dir + "/settings.json");
    PlayerParts parts;
    parts.settings = &settings;
    parts.runTimer = false;
    Player player(std::move(parts));
    Track t;
    t.id = 1;
    t.path = dir + "/a.flac";
    t.title = "Gloria's Step";
    t.artist = "Bill Evans Trio";
    t.album = "Sunday at the Village Vanguard";
    t.duration = 600;
    player.play({t}, 0);
    ArtworkStore covers(dir + "/covers");
    WaveformStore waves(dir + "/waves");
    StateBox<bool> inspector{false};
    StateBox<InspectorTab> tab{InspectorTab::signal};
    StateBox<std::optional<DrawerTab>> drawer{std::nullopt};
    NowPlayingBar bar(player, {&inspector, &tab, &drawer, &settings, {}}, nullptr, &waves, &covers);
    bar.resize(1400, NowPlayingBar::kHeight);
    bar.show();
    CoreStatus status;
    status.index = 0;
    status.trackID = 1;
    status.playing = true;
    status.duration = 600;
    status.source = SourceFormat{"FLAC", 96000, 24, 2, false, true};
    status.output.deviceRate = 96000;
    player.live().publish(status);
    // Lets the paints caused by showing the bar and by the first status finish before counting.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();

    PaintCounter counter;
    for (QWidget* w : bar.liveWidgets()) counter.live.insert(w);
    qApp->installEventFilter(&counter);
    long ticks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1200; ++i) {
            // Steps of 0.05 s match 20 Hz; the last tick is at 59.95 s, well within the 600 s
            // track.
            status.position = i * 0.05;
            player.live().publish(status);
            // Swings between -6 and -26 dB: tick 0 gives -6, tick 5 about -25.95.
            const float level = float(-6 - 20 * std::fabs(std::sin(i * 0.3)));
            player.live().setPeaksDB({level, level - 3});
            // Run on each tick, so that repaints fall within the measured time and are not merged
            // across ticks.
            QApplication::processEvents();
            ++ticks;
        }
    }
    qApp->removeEventFilter(&counter);
    state.counters["seconds_per_tick"] =
        benchmark::Counter(double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["live_paints"] = double(counter.liveCount);
    state.counters["other_paints"] = double(counter.otherCount);
    std::printf("ticks %ld, paints of live widgets %ld, of other widgets %ld\n", ticks, counter.liveCount,
                counter.otherCount);
    player.shutdown();
    std::filesystem::remove_all(dir);
}
// One iteration already holds all 1200 ticks.
BENCHMARK(BM_BarTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
