// The three player windows under 60 s of the player's 20 Hz status (1200
// ticks of a moving position and changing peaks) on the offscreen platform:
// the time per tick with the repaints it causes, the share of one core that
// makes over 60 s, the paint events on live and on other widgets (the target
// for the others is none), and the paint time of each live area. Then the
// up-next card's cost per tick with a queue of 50 and of 100,000 entries.
// The cassette decks animate by the display's frames, not by the status:
// their frame tickers are stopped here.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Player/PlayerParts.h"
#include "UI/Kit/FrameTicker.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/PlayerWindows/FullPlayerBottomBar.h"
#include "UI/PlayerWindows/FullPlayerCentre.h"
#include "UI/PlayerWindows/NowPlayingWindow.h"
#include "UI/PlayerWindows/PlayerFullView.h"
#include "UI/PlayerWindows/PlayerMiniView.h"
#include "UI/PlayerWindows/UpNextCard.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;

class PaintCounter : public QObject {
public:
    std::set<QObject*> live;
    long liveCount = 0, otherCount = 0;
    std::map<std::string, long> others;  // by class, to say which
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (live.count(watched)) {
            ++liveCount;
        } else {
            ++otherCount;
            ++others[watched->metaObject()->className()];
        }
        return false;
    }
};

// A player on a settings file in a fresh folder, playing one long track.
struct Rig {
    std::string dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Player> player;
    CoreStatus status;

    explicit Rig(size_t queueLength = 1) {
        dir = quavel::test::makeTempDir("player");
        settings = std::make_unique<Settings>(dir + "/settings.json");
        PlayerParts parts;
        parts.settings = settings.get();
        parts.runTimer = false;
        player = std::make_unique<Player>(std::move(parts));
        std::vector<Track> queue;
        queue.reserve(queueLength);
        for (size_t i = 0; i < queueLength; ++i) {
            Track t;
            t.id = int64_t(i) + 1;
            t.path = dir + "/" + std::to_string(i) + ".flac";
            t.title = "Gloria's Step " + std::to_string(i);
            t.artist = "Bill Evans Trio";
            t.album = "Sunday at the Village Vanguard";
            t.codec = "FLAC";
            t.sampleRate = 96000;
            t.bitDepth = 24;
            t.lossless = true;
            t.duration = 600;
            queue.push_back(std::move(t));
        }
        player->play(queue, 0);
        status.index = 0;
        status.trackID = 1;
        status.playing = true;
        status.duration = 600;
        status.source = SourceFormat{"FLAC", 96000, 24, 2, false, true};
        status.output.deviceName = "Bench DAC";
        status.output.streamRate = 96000;
        status.output.deviceRate = 96000;
        player->live().publish(status);
    }
    ~Rig() {
        player->shutdown();
        std::filesystem::remove_all(dir);
    }
    void tick(int i) {
        status.position = i * 0.05;
        player->live().publish(status);
        const float level = float(-6 - 20 * std::fabs(std::sin(i * 0.3)));
        player->live().setPeaksDB({level, level - 3});
    }
};

void settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// Mean time of one repaint of the area's widgets, in microseconds.
double paintMicros(const std::vector<QWidget*>& area) {
    QElapsedTimer timer;
    timer.start();
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i)
        for (QWidget* w : area) w->repaint();
    return double(timer.nsecsElapsed()) / 1000.0 / kRounds;
}

// 1200 ticks through `window`; reports the counters, and the paint time of each live area.
void runTicks(benchmark::State& state, Rig& rig, QWidget& window, const std::vector<QWidget*>& live,
              const std::map<std::string, std::vector<QWidget*>>& areas) {
    for (CassetteDeck* deck : window.findChildren<CassetteDeck*>()) deck->ticker().stop();
    settle();
    PaintCounter counter;
    counter.live.insert(live.begin(), live.end());
    qApp->installEventFilter(&counter);
    long ticks = 0;
    QElapsedTimer busy;
    qint64 nanos = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1200; ++i) {
            busy.start();
            rig.tick(i);
            QApplication::processEvents();
            nanos += busy.nsecsElapsed();
            ++ticks;
        }
    }
    qApp->removeEventFilter(&counter);
    const double perTick = double(nanos) / 1e9 / double(ticks);
    state.counters["seconds_per_tick"] = perTick;
    // The ticks stand for 60 s of playback: the share of one core they take.
    state.counters["cpu_share_percent"] = 100.0 * perTick / 0.05;
    state.counters["live_paints"] = double(counter.liveCount);
    state.counters["other_paints"] = double(counter.otherCount);
    for (const auto& [name, widgets] : areas) state.counters["paint_us_" + name] = paintMicros(widgets);
    for (const auto& [name, count] : counter.others) std::printf("other widget painted: %s × %ld\n", name.c_str(), count);
}

void BM_NowPlayingWindowTicks(benchmark::State& state) {
    Rig rig;
    NowPlayingWindow window(*rig.player, {});
    window.resize(1180, 800);
    window.show();
    const auto live = window.liveWidgets();
    runTicks(state, rig, window, live, {{"transport", live}});
    state.counters["backdrop_renders"] = window.backdrop().renders();
}
BENCHMARK(BM_NowPlayingWindowTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MiniPlayerTicks(benchmark::State& state) {
    Rig rig;
    PlayerMiniView mini(*rig.player, {});
    mini.show();
    const auto live = mini.liveWidgets();
    runTicks(state, rig, mini, live, {{"seek_bar", live}});
}
BENCHMARK(BM_MiniPlayerTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullPlayerTicks(benchmark::State& state) {
    Rig rig(50);
    PlayerFullView view(*rig.player, {});
    view.resize(1500, 940);
    view.show();
    runTicks(state, rig, view, view.liveWidgets(),
             {{"centre_seek_bar", view.centre()->liveWidgets()}, {"bottom_bar", view.bottomBar()->liveWidgets()}});
}
BENCHMARK(BM_FullPlayerTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

// The up-next card alone: 1200 ticks of the same entry, with 50 or 100,000
// entries in the queue; each tick compares at most 40 of them.
void BM_UpNextTicks(benchmark::State& state) {
    Rig rig(size_t(state.range(0)));
    UpNextCard card(*rig.player, nullptr);
    card.resize(340, 700);
    card.show();
    settle();
    int i = 0;
    for (auto _ : state) {
        rig.tick(i++);
        QApplication::processEvents();
    }
    state.counters["rebuilds"] = card.rebuilds();
}
BENCHMARK(BM_UpNextTicks)->Arg(50)->Arg(100'000)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace
