// The hi-fi tower's drawing: a full frame of the whole tower rendered
// offscreen (software rendering) at 860 × 1240 and 1600 × 2304 while the
// spectrum, the six VU dials and the reels animate; the CPU share of 10 s
// with the tower window open and animating on the frame clock; the album
// chooser's filter per keystroke over 5,000 albums; the first-draw cost
// and memory of the cached aluminium faces; and the window opening: the
// view made, shown and drawn whole at 860 × 1240, drawn at once and in slices,
// with the longest the main thread was held (making the view, or one paint).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>

#include "Library/Library.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Tower/AluminiumTexture.h"
#include "UI/Tower/AmberSpectrum.h"
#include "UI/Tower/CDModule.h"
#include "UI/Tower/CassetteModule.h"
#include "UI/Tower/DACModule.h"
#include "UI/Tower/EQModule.h"
#include "UI/Tower/HiFiTowerView.h"
#include "UI/Tower/PowerModule.h"
#include "UI/Tower/PreampModule.h"
#include "UI/Tower/StreamerModule.h"
#include "UI/Tower/TowerAlbumPicker.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerChassis.h"
#include "UI/Tower/TowerTapeFace.h"
#include "UI/Tower/TowerVU.h"
#include "bench_player.h"
#include "synthetic_library.h"

namespace {

using namespace quavel;

struct Rig {
    bench::fs::path dir = bench::freshDir("tower-frame");
    bench::BenchPlayer player{dir};
    Library library;
    PlaylistStore playlists{(dir / "playlists.json").string(), player.clock};
    std::unique_ptr<HiFiTowerView> view;
    AmberSpectrum* spectrum = nullptr;
    TowerTapeFace* tape = nullptr;
    std::vector<TowerVU*> dials;

    explicit Rig(int albums = 0) {
        if (albums > 0) {
            library.useRemote("Banco");
            library.applyRemote(bench::syntheticLibrary(albums * 10, [](int, Track&) {}));
        }
        view = std::make_unique<HiFiTowerView>(
            HiFiTowerView::Parts{*player.player, library, playlists, player.settings, nullptr, nullptr, nullptr, {}});
        for (QGraphicsItem* item : view->scene().items()) {
            if (auto* s = dynamic_cast<AmberSpectrum*>(item)) spectrum = s;
            if (auto* t = dynamic_cast<TowerTapeFace*>(item)) tape = t;
            if (auto* d = dynamic_cast<TowerVU*>(item)) dials.push_back(d);
        }
    }
    // One frame of animation: new spectrum levels, turning reels, moving needles.
    void animate(int frame) {
        std::vector<double> levels(31), peaks(31);
        for (int i = 0; i < 31; ++i) {
            levels[size_t(i)] = 0.5 + 0.45 * std::sin(frame * 0.11 + i * 0.37);
            peaks[size_t(i)] = std::min(1.0, levels[size_t(i)] + 0.1);
        }
        spectrum->setLevels(levels, peaks);
        TowerTapeFace::Inputs in = tape->inputs();
        in.loaded = true;
        in.artist = "Artista";
        in.title = "Cara A";
        in.leftAngle = -frame * 6.0;
        in.rightAngle = -frame * 9.0;
        in.leftFraction = 0.5 + 0.4 * std::sin(frame * 0.01);
        tape->setInputs(in);
        for (TowerVU* d : dials) d->setScale([frame] { return 0.6 + 0.4 * std::sin(frame * 0.2); });
    }
};

// The seven unit faces drawn for the first time (this runs first, before
// any tower exists), and what the cache keeps.
void BM_TowerFaceTextures(benchmark::State& state) {
    const double heights[] = {158, 118, 232, 330, 218, 112, 236};
    double firstMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (double h : heights) benchmark::DoNotOptimize(AluminiumTexture::image(h + 0.5).constBits());
        firstMs = t.nsecsElapsed() / 1e6;
    }
    state.counters["first_draw_all_ms"] = firstMs;
    state.counters["cached_faces"] = AluminiumTexture::cachedCount();
    state.counters["cached_MiB"] = double(AluminiumTexture::cachedBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TowerFaceTextures)->Unit(benchmark::kMillisecond)->Iterations(1);

void renderFrames(benchmark::State& state, QSize size) {
    Rig rig;
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    const QRectF source(0, 0, HiFiTowerView::kDesignWidth, HiFiTowerView::kDesignHeight);
    const double s = std::min(size.width() / source.width(), size.height() / source.height());
    const QRectF drawn((size.width() - source.width() * s) / 2, (size.height() - source.height() * s) / 2,
                       source.width() * s, source.height() * s);
    std::vector<double> ms;
    int frame = 0;
    for (auto _ : state) {
        rig.animate(frame++);
        QElapsedTimer t;
        t.start();
        target.fill(Qt::black);
        QPainter p(&target);
        p.setRenderHints(rig.view->canvas().renderHints());
        rig.view->scene().render(&p, drawn, source);
        p.end();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // The first frames draw the cached faces; the rest reuse them.
    state.counters["first_frame_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

void BM_TowerFrame_860x1240(benchmark::State& state) { renderFrames(state, {860, 1240}); }
void BM_TowerFrame_1600x2304(benchmark::State& state) { renderFrames(state, {1600, 2304}); }
BENCHMARK(BM_TowerFrame_860x1240)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_TowerFrame_1600x2304)->Unit(benchmark::kMillisecond)->Iterations(300);

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The window shown (offscreen) for 10 s at 860 × 1240, animating once per
// frame of the shared frame clock as playback would.
void BM_TowerOpenCpuShare(benchmark::State& state) {
    Rig rig;
    rig.view->resize(860, 1240);
    rig.view->show();
    int frame = 0;
    const Uuid token = FrameClock::shared().add([&](double, double) { rig.animate(frame++); });
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < 10'000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        state.counters["cpu_share_percent"] = 100.0 * (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
        state.counters["frames"] = frame;
    }
    FrameClock::shared().remove(token);
}
BENCHMARK(BM_TowerOpenCpuShare)->Unit(benchmark::kSecond)->Iterations(1);

// Typing a query into the album chooser over 5,000 albums: one filter and
// list reset per keystroke.
void BM_TowerAlbumFilterKeystroke(benchmark::State& state) {
    Rig rig(5000);
    TowerAlbumPicker picker(rig.library, [](const Album&) {});
    const QString query = QStringLiteral("amor noche");
    std::vector<double> ms;
    for (auto _ : state) {
        picker.field()->clear();
        for (int i = 1; i <= query.size(); ++i) {
            QElapsedTimer t;
            t.start();
            picker.field()->setText(query.left(i));
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["albums"] = double(rig.library.albums().size());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    state.counters["worst_ms"] = ms.back();
}
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A unit's pictures are still being drawn off the main thread.
bool facesUnderWay(HiFiTowerView& view) {
    for (const TowerChassis* unit : std::initializer_list<const TowerChassis*>{
             &view.streamer(), &view.cd(), &view.preamp(), &view.equaliser(), &view.cassette(), &view.converter(),
             &view.power()})
        if (AluminiumTexture::underWay(unit->height())) return true;
    return false;
}

// Each turn of the event loop from the window's show until the tower is
// drawn whole, with its units' brushed faces and shadows drawn ahead: wall
// time and the main thread's CPU time (the wall time of a busy machine holds
// other programs' turns too).
void openTower(benchmark::State& state, bool slices) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        Rig rig;
        const double madeMs = t.nsecsElapsed() / 1e6, madeCpuMs = threadCpuMs() - cpu0;
        TowerCanvas& canvas = rig.view->canvas();
        if (slices) rig.view->openInSlices();
        rig.view->resize(860, 1240);
        double longest = madeMs, longestCpu = madeCpuMs, turns = 0;
        t.restart();
        const double whole0 = threadCpuMs();
        rig.view->show();
        do {
            // Drawn as far as it can be: the rest waits for the pictures (a turn that waits holds nothing).
            const bool waits = !canvas.drawingPending();
            QElapsedTimer turn;
            turn.start();
            const double c0 = threadCpuMs();
            if (!waits) canvas.viewport()->repaint();
            QApplication::processEvents(waits ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
            if (!waits) longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - c0);
            ++turns;
        } while ((canvas.drawingPending() || facesUnderWay(*rig.view)) && t.elapsed() < 20'000);
        state.counters["made_ms"] = madeMs;
        state.counters["longest_hold_ms"] = longest;
        state.counters["longest_hold_cpu_ms"] = longestCpu;
        state.counters["paints"] = turns;
        state.counters["whole_ms"] = t.nsecsElapsed() / 1e6;
        state.counters["whole_cpu_ms"] = threadCpuMs() - whole0;
    }
}

void BM_TowerOpenAtOnce(benchmark::State& state) { openTower(state, false); }
void BM_TowerOpenInSlices(benchmark::State& state) { openTower(state, true); }
BENCHMARK(BM_TowerOpenAtOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TowerOpenInSlices)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_TowerAlbumFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
