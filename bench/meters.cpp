// The meters per display frame. Spectrum step: copy of 8192 samples, Hann
// window, 8192-point real FFT and 31 band sums (target: median under
// 0.2 ms), and the idle step (smoothing only). Paint, offscreen into an
// image at the drawer's sizes on a 2× screen: each face, the cassette widget
// and the whole drawer (target: under 8 ms per frame). BM_Paint* draw
// everything from scratch, as the first frame after a resize or a change of
// look does; BM_Frame* draw a frame as the views do, copying the kept
// pictures of what does not move and drawing what moves. Each runs twice:
// with the CPU time of the painting thread, and with the CPU time of the
// whole process (…/process_time), which adds the work Qt hands to its own
// threads when it blends large areas.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "Engine/Visuals/BandSmoother.h"
#include "Engine/Visuals/FFTAnalyzer.h"
#include "UI/Meters/CassetteFace.h"
#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/SpectrumView.h"
#include "UI/Meters/TapeDeckView.h"
#include "UI/Meters/VUDrawer.h"
#include "UI/Meters/VUMeterFace.h"

namespace {

using namespace quavel;

std::vector<float> music() {
    std::vector<float> ring(8192);
    for (size_t i = 0; i < ring.size(); ++i) {
        const double t = double(i) / 44100;
        ring[i] = float(0.3 * std::sin(2 * std::numbers::pi * 80 * t) + 0.2 * std::sin(2 * std::numbers::pi * 440 * t) +
                        0.05 * std::sin(2 * std::numbers::pi * 5000 * t));
    }
    return ring;
}

void BM_SpectrumStep(benchmark::State& state) {
    const std::vector<float> ring = music();  // stands for the engine's scope
    std::vector<float> scope(8192);
    FFTAnalyzer fft(13);
    BandSmoother bands;
    for (auto _ : state) {
        std::copy(ring.begin(), ring.end(), scope.begin());
        bands.step(1.0 / 60, fft.thirdOctave(scope, 44100, BandSmoother::centers(), -60));
        benchmark::DoNotOptimize(bands.levels().data());
    }
}
BENCHMARK(BM_SpectrumStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SpectrumIdleStep(benchmark::State& state) {
    BandSmoother bands;
    for (auto _ : state) {
        bands.step(1.0 / 60, {});
        benchmark::DoNotOptimize(bands.levels().data());
    }
}
BENCHMARK(BM_SpectrumIdleStep)->Unit(benchmark::kMicrosecond);

std::vector<double> bandLevels() {
    std::vector<double> v(31);
    for (size_t i = 0; i < 31; ++i) v[i] = 0.5 + 0.4 * std::sin(double(i));
    return v;
}

template <class Paint>
void paintLoop(benchmark::State& state, QSize size, Paint paint) {
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);  // a 2× screen
    image.setDevicePixelRatio(2);
    int frame = 0;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        paint(p, ++frame);
    }
}

void BM_PaintVUFace(benchmark::State& state) {
    paintLoop(state, {302, 172}, [](QPainter& p, int frame) {
        VUMeterFace::paint(p, QRectF(0, 0, 302, 172), {0.5 + 0.4 * std::sin(frame * 0.1), "L", VUTheme::green, false});
    });
}
BENCHMARK(BM_PaintVUFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintVUFace)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PaintSpectrum(benchmark::State& state) {
    const auto levels = bandLevels();
    paintLoop(state, {330, 172}, [&](QPainter& p, int) { SpectrumView::paint(p, QRectF(0, 0, 330, 172), levels, levels); });
}
BENCHMARK(BM_PaintSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSpectrum)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PaintTapeDeck(benchmark::State& state) {
    paintLoop(state, {351, 172}, [](QPainter& p, int frame) {
        TapeDeckView::paint(p, QRectF(0, 0, 351, 172), {-frame * 3.0, -frame * 5.0, 0.6, {0.7, 0.6}, {0.9, 0.8}, true, {}, {}});
    });
}
BENCHMARK(BM_PaintTapeDeck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintTapeDeck)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PaintDrawer(benchmark::State& state) {
    const auto levels = bandLevels();
    paintLoop(state, {1400, 200}, [&](QPainter& p, int frame) {
        const double x0 = 22;
        SpectrumView::paint(p, QRectF(x0, 14, 349, 172), levels, levels);
        VUMeterFace::paint(p, QRectF(x0 + 367, 14, 301, 172), {0.8, "L", VUTheme::green, false});
        VUMeterFace::paint(p, QRectF(x0 + 686, 14, 301, 172), {0.7, "R", VUTheme::green, true});
        TapeDeckView::paint(p, QRectF(x0 + 1005, 14, 351, 172),
                            {-frame * 3.0, -frame * 5.0, 0.6, {0.7, 0.6}, {0.9, 0.8}, true, {}, {}});
    });
}
BENCHMARK(BM_PaintDrawer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintDrawer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FrameVUFace(benchmark::State& state) {
    VUMeterFace::Layers layers;
    paintLoop(state, {302, 172}, [&](QPainter& p, int frame) {
        layers.paint(p, QRectF(0, 0, 302, 172), {0.5 + 0.4 * std::sin(frame * 0.1), "L", VUTheme::green, frame % 7 == 0});
    });
}
BENCHMARK(BM_FrameVUFace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameVUFace)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FrameSpectrum(benchmark::State& state) {
    SpectrumView::Layers layers;
    std::vector<double> levels = bandLevels();
    paintLoop(state, {330, 172}, [&](QPainter& p, int frame) {
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = 0.5 + 0.4 * std::sin(double(i) + frame * 0.2);
        layers.paint(p, QRectF(0, 0, 330, 172), levels, levels);
    });
}
BENCHMARK(BM_FrameSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSpectrum)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_FrameTapeDeck(benchmark::State& state) {
    TapeDeckView::Layers layers;
    paintLoop(state, {351, 172}, [&](QPainter& p, int frame) {
        layers.paint(p, QRectF(0, 0, 351, 172), {-frame * 3.0, -frame * 5.0, 0.6, {0.7, 0.6}, {0.9, 0.8}, true, {}, {}});
    });
}
BENCHMARK(BM_FrameTapeDeck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTapeDeck)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A frame of the deck as the player windows draw one: only its moving parts
// (the reels, the LED rows, the lamp) are repainted, over the kept body, on a
// 1× screen at the now-playing window's size, the reels turning and a pack growing.
void BM_FrameTapeDeckMoving(benchmark::State& state) {
    const QRectF bounds(0, 0, 429, 210);
    const QRegion moving = TapeDeckView::movingArea(bounds);
    TapeDeckView::Layers layers;
    QImage image(bounds.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    int frame = 0;
    for (auto _ : state) {
        QPainter p(&image);
        if (++frame > 1) p.setClipRegion(moving);
        const double level = 0.5 + 0.4 * std::sin(frame * 0.3);
        layers.paint(p, bounds, {-frame * 3.0, -frame * 5.0, 0.6 - frame * 1e-4, {level, level * 0.9}, {0.9, 0.8}, true, {}, {}});
    }
}
BENCHMARK(BM_FrameTapeDeckMoving)->Unit(benchmark::kMillisecond);

// The drawer's frame as its widgets draw it: its background, then each instrument.
void BM_FrameDrawer(benchmark::State& state) {
    SpectrumView::Layers spectrum;
    VUMeterFace::Layers left, right;
    TapeDeckView::Layers deck;
    MeterLayer background(MeterLayer::Cover::whole);
    std::vector<double> levels = bandLevels();
    paintLoop(state, {1400, 200}, [&](QPainter& p, int frame) {
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = 0.5 + 0.4 * std::sin(double(i) + frame * 0.2);
        const double x0 = 22, swing = 0.1 * std::sin(frame * 0.1);
        background.paint(p, QRectF(0, 0, 1400, 200), QString(),
                         [](QPainter& q) { VUDrawer::paintBackground(q, QRect(0, 0, 1400, 200)); });
        spectrum.paint(p, QRectF(x0, 14, 349, 172), levels, levels);
        left.paint(p, QRectF(x0 + 367, 14, 301, 172), {0.8 + swing, "L", VUTheme::green, false});
        right.paint(p, QRectF(x0 + 686, 14, 301, 172), {0.7 - swing, "R", VUTheme::green, true});
        deck.paint(p, QRectF(x0 + 1005, 14, 351, 172), {-frame * 3.0, -frame * 5.0, 0.6, {0.7, 0.6}, {0.9, 0.8}, true, {}, {}});
    });
}
BENCHMARK(BM_FrameDrawer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDrawer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The widget keeps its back and front layers; per frame it draws the reels.
void BM_PaintCassetteWidgetReels(benchmark::State& state) {
    const int width = int(state.range(0));
    const QSize size(width, int(std::lround(width * CassetteFace::kHeightPerWidth)));
    paintLoop(state, size, [&](QPainter& p, int frame) {
        CassetteFace::paintReels(p, QRectF(QPointF(0, 0), size), {"", "", "", -frame * 3.0, -frame * 5.0, 0.6});
    });
}
BENCHMARK(BM_PaintCassetteWidgetReels)->Arg(440)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintCassetteWidgetReels)->Arg(440)->Arg(1600)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A frame of the widget as it draws one: only the reels' area is repainted,
// from the kept back, front and tape texture and the reels drawn over them.
void BM_FrameCassetteWidget(benchmark::State& state) {
    const int width = int(state.range(0));
    const QSize size(width, int(std::lround(width * CassetteFace::kHeightPerWidth)));
    const QRectF bounds(QPointF(0, 0), size);
    CassetteFace::Layers layers;
    paintLoop(state, size, [&](QPainter& p, int frame) {
        if (frame > 1) p.setClipRect(CassetteFace::reelArea(bounds).toAlignedRect().adjusted(-1, -1, 1, 1));
        layers.paint(p, bounds, {"Bill Evans Trio", "Gloria's Step", "Sunday at the Village Vanguard", -frame * 3.0,
                                 -frame * 5.0, 0.6 - frame * 1e-5});
    });
}
BENCHMARK(BM_FrameCassetteWidget)->Arg(440)->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCassetteWidget)->Arg(440)->Arg(1600)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PaintCassetteWidgetFull(benchmark::State& state) {
    const QSize size(440, 280);
    paintLoop(state, size, [&](QPainter& p, int frame) {
        CassetteFace::paint(p, QRectF(QPointF(0, 0), size),
                            {"Bill Evans Trio", "Gloria's Step", "Sunday at the Village Vanguard", -frame * 3.0, 0, 0.6});
    });
}
BENCHMARK(BM_PaintCassetteWidgetFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintCassetteWidgetFull)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
