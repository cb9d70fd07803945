// Frames drawn through the kept pictures against frames drawn from scratch,
// pixel by pixel on 1× and 2× screens, over dark and light backgrounds; that
// the pictures are kept across frames and redrawn only when the size or the
// look changes; and side-by-side PNGs for review.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "UI/Meters/CassetteFace.h"
#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Meters/SpectrumView.h"
#include "UI/Meters/TapeDeckView.h"
#include "UI/Meters/VUDrawer.h"
#include "UI/Meters/VUMeterFace.h"
#include "UI/Tower/AmberSpectrum.h"

namespace quavel {
namespace {

// Kept pictures are composited in 8 bits where a scratch frame draws each
// shape straight onto the frame, so a channel may round one step the other
// way; anything drawn differently (a shifted shadow, a missing glow) shows
// far larger differences.
constexpr int kTolerance = 1;
// The cassette's tape texture is kept at its 35 % opacity, which rounds once more.
constexpr int kTextureTolerance = 2;
// A frame's glow summed from each column's keeps the fractions that the
// whole frame's blur rounds down pass by pass, which it takes off on average.
constexpr int kGlowTolerance = 2;
// A spectrum frame lays three such glows over each other and its kept segments.
constexpr int kSpectrumTolerance = kGlowTolerance + kTolerance;
// A dimmed picture is desaturated in 8 bits before the pictures are laid
// over each other, where a frame was desaturated once when laid; a channel
// may round a step further.
constexpr int kDimmedTolerance = kTextureTolerance + 1;
// The deck's reels are weighed by an opacity in the window's partly covered
// edge rows where a clip mask weighed them, which rounds once more.
constexpr int kEdgeRowTolerance = 2;

QImage canvas(QSize size, double dpr, bool dark) {
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(dark ? QColor(28, 28, 30) : QColor(236, 236, 240));
    return image;
}

// The largest difference of any channel, and how many pixels differ at all.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    if (a.size() != b.size()) return {255, a.width() * a.height()};
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] == q[x]) continue;
            ++d.pixels;
            d.largest = std::max({d.largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                  std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return d;
}

void save(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(QUAVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
}

using Draw = std::function<void(QPainter&, int frame)>;

// Draws frames 0 … frames − 1 through `kept` (the earlier ones only warm the
// pictures) and the last one from scratch, then compares the two.
void expectSameFrame(const QString& name, QSize size, const Draw& kept, const Draw& scratch, int frames = 3,
                     int tolerance = kTolerance) {
    for (double dpr : {1.0, 2.0}) {
        for (bool dark : {true, false}) {
            QImage cached = canvas(size, dpr, dark), fresh = canvas(size, dpr, dark);
            for (int f = 0; f < frames; ++f) {
                cached = canvas(size, dpr, dark);
                QPainter p(&cached);
                kept(p, f);
            }
            {
                QPainter p(&fresh);
                scratch(p, frames - 1);
            }
            const Difference d = compare(cached, fresh);
            EXPECT_LE(d.largest, tolerance) << name.toStdString() << " at " << dpr << "×, " << (dark ? "dark" : "light")
                                             << ": " << d.pixels << " pixels differ";
            if (dpr == 2) {
                // Through the kept pictures on the left, from scratch on the right.
                QImage pair(QSize(cached.width() * 2 + 16, cached.height()), QImage::Format_ARGB32_Premultiplied);
                pair.setDevicePixelRatio(dpr);
                pair.fill(Qt::white);
                QPainter p(&pair);
                p.drawImage(QPointF(0, 0), cached);
                p.drawImage(QPointF(size.width() + 8, 0), fresh);
                p.end();
                save(pair, "meters_layers_" + name + (dark ? "_dark" : "_light"));
            }
        }
    }
}

TEST(MeterLayersTest, VUFaceFramesMatchScratchForEveryTheme) {
    const VUTheme themes[] = {VUTheme::green, VUTheme::amber, VUTheme::ivory, VUTheme::blue};
    for (VUTheme theme : themes) {
        VUMeterFace::Layers layers;
        auto face = [&](int f) {
            return VUMeterFace::Face{0.3 + 0.45 * f, f % 2 ? "R" : "L", theme, f == 2, "VU"};
        };
        expectSameFrame(QStringLiteral("vu_%1").arg(int(theme)), {320, 190},
                        [&](QPainter& p, int f) { layers.paint(p, QRectF(9, 9, 302, 172), face(f)); },
                        [&](QPainter& p, int f) { VUMeterFace::paint(p, QRectF(9, 9, 302, 172), face(f)); });
    }
}

TEST(MeterLayersTest, AMovingNeedleChangesOnlyItsArea) {
    // The face repaints only where the needle was and is; nothing else may change.
    const QRectF bounds(9, 9, 302, 172);
    for (double from : {0.0, 0.5, 1.0}) {
        for (double to : {0.05, 0.8, 1.6}) {
            QImage a = canvas({320, 190}, 2, true), b = a;
            {
                QPainter p(&a);
                VUMeterFace::paint(p, bounds, {from, "L", VUTheme::ivory, false, "VU"});
            }
            {
                QPainter p(&b);
                VUMeterFace::paint(p, bounds, {to, "L", VUTheme::ivory, false, "VU"});
            }
            const QRectF area = VUMeterFace::needleArea(bounds, from) | VUMeterFace::needleArea(bounds, to);
            const QRect pixels = QRectF(area.topLeft() * 2, area.size() * 2).toAlignedRect();
            int outside = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y) && !pixels.contains(x, y)) ++outside;
            EXPECT_EQ(outside, 0) << from << " → " << to;
            EXPECT_LT(area.width() * area.height(), 0.5 * bounds.width() * bounds.height());
        }
    }
}

std::vector<double> bands(int frame, double shift) {
    std::vector<double> v(31);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = std::clamp(0.55 + 0.45 * std::sin(double(i) * 0.6 + frame * 1.3) + shift, 0.0, 1.0);
    return v;
}

TEST(MeterLayersTest, SpectrumFramesMatchScratch) {
    SpectrumView::Layers layers;
    expectSameFrame(
        QStringLiteral("spectrum"), {370, 200},
        [&](QPainter& p, int f) { layers.paint(p, QRectF(14, 14, 349, 172), bands(f, 0), bands(f, 0.12)); },
        [&](QPainter& p, int f) { SpectrumView::paint(p, QRectF(14, 14, 349, 172), bands(f, 0), bands(f, 0.12)); }, 3,
        kSpectrumTolerance);
    // Silence, full scale and an odd band count draw the same way too.
    for (double level : {0.0, 1.0}) {
        const std::vector<double> flat(31, level);
        expectSameFrame(QStringLiteral("spectrum_flat"), {360, 190},
                        [&](QPainter& p, int) { layers.paint(p, QRectF(5, 5, 330, 172), flat, flat); },
                        [&](QPainter& p, int) { SpectrumView::paint(p, QRectF(5, 5, 330, 172), flat, flat); }, 1,
                        kSpectrumTolerance);
    }
    const std::vector<double> few{0.2, 0.9, 0.5};
    expectSameFrame(QStringLiteral("spectrum_few"), {360, 190},
                    [&](QPainter& p, int) { layers.paint(p, QRectF(5, 5, 330, 172), few, few); },
                    [&](QPainter& p, int) { SpectrumView::paint(p, QRectF(5, 5, 330, 172), few, few); }, 1,
                    kSpectrumTolerance);
}

// The analysers' glows summed column by column against the glow blurred
// from the whole frame's path, over many frames of both analysers (the
// spectrum's lit segments at both radii and its peaks; the tower's lit,
// hot and peak segments in one), composited at 1× and 2×.
TEST(MeterLayersTest, ColumnGlowsMatchTheWholeFramesBlur) {
    struct Case {
        std::string what;
        QPainterPath path;
        std::vector<MeterPaint::ColumnMask::Column> columns;
        double maskRadius, radius;
        QColor color;
    };
    std::vector<Case> cases;
    const QColor green = QColor::fromRgbF(0.42f, 1.0f, 0.86f, 0.9f), amber = QColor(255, 170, 40, 128);
    for (int f = 0; f < 12; ++f) {
        const auto levels = bands(f, 0.06 * (f % 5) - 0.12), peaks = bands(f, 0.1);
        // Sizes whose segments fall differently on the pixels, some tall enough to hold whole lit rows.
        const SpectrumView::Plot pl = SpectrumView::plot(337 + 3 * (f % 7), 160 + 40 * (f % 4), levels, peaks, false);
        cases.push_back({"spectrum lit", pl.lit, pl.columns(false), 6, 6, green});
        cases.push_back({"spectrum lit, core", pl.lit, pl.columns(false), 6, 1.6, green});
        cases.push_back({"spectrum peaks", pl.peak, pl.columns(true), 6, 6, green});
        const auto g = AmberSpectrum::geometry({540.0 + f, 130.0 + 10 * (f % 3)}, 31, 22, f % 2 == 0);
        const AmberSpectrum::Lit lit = AmberSpectrum::classify(levels, peaks, 22, true);
        QPainterPath any;
        std::set<std::pair<int, int>> seen;  // a peak on its bar's last segment glows once
        for (const auto* set : {&lit.normal, &lit.hot, &lit.peak})
            for (const auto& s : *set)
                if (seen.insert({s.band, s.row}).second) any.addRect(g.segment(s.band, s.row));
        cases.push_back({"tower", any, AmberSpectrum::columns(g, lit), 5, 5, amber});
    }
    for (const Case& c : cases) {
        for (double dpr : {1.0, 2.0}) {
            QImage whole = canvas({590, 300}, dpr, true), summed = whole;
            {
                QPainter p(&whole);
                p.translate(11, 13);
                MeterPaint::Mask(c.path, c.maskRadius).glow(p, c.color, c.radius);
            }
            {
                QPainter p(&summed);
                p.translate(11, 13);
                MeterPaint::ColumnMask(c.columns, c.maskRadius).glow(p, c.color, c.radius);
            }
            const Difference d = compare(summed, whole);
            EXPECT_LE(d.largest, kGlowTolerance) << c.what << " at " << dpr << "×: " << d.pixels << " pixels differ";
        }
    }
}

// An analyser drawing a frame of levels (peaks at the levels), only where
// `dirty` says when given, and where a frame differs from another.
struct Analyser {
    const char* name;
    QSize size;
    std::function<void(QPainter&, const std::vector<double>&, const QRegion& dirty)> paint;
    std::function<QRegion(const std::vector<double>& from, const std::vector<double>& to)> changed;
};

// A new frame repaints the bars whose lit segments or peak changed, with
// their glow; everything else it would draw is what the screen shows
// already, and the frame drawn there alone over the last one is the frame.
TEST(MeterLayersTest, AnalysersRepaintOnlyTheBarsThatChanged) {
    SpectrumView::Layers layers;
    const QSize spectrumSize(349, 172);
    const QRectF panel = QRectF(QPointF(0, 0), spectrumSize).adjusted(6, 6, -6, -6);
    auto plot = [&](const std::vector<double>& v) { return SpectrumView::plot(panel.width(), panel.height(), v, v, false); };
    AmberSpectrum amber({770, 138}, 22, true, true);
    const auto towerGeometry = AmberSpectrum::geometry({770, 138}, 31, 22, true);
    auto lit = [](const std::vector<double>& v) { return AmberSpectrum::classify(v, v, 22, true); };
    const Analyser analysers[] = {
        {"spectrum", spectrumSize,
         [&](QPainter& p, const std::vector<double>& v, const QRegion& dirty) {
             layers.paint(p, QRectF(QPointF(0, 0), spectrumSize), v, v, dirty);
         },
         [&](const std::vector<double>& from, const std::vector<double>& to) {
             return SpectrumView::changed(spectrumSize, plot(from), plot(to));
         }},
        {"tower", {770, 138},
         [&](QPainter& p, const std::vector<double>& v, const QRegion& dirty) {
             amber.setLevels(v, v);
             QStyleOptionGraphicsItem option;
             option.exposedRect = dirty.isEmpty() ? amber.boundingRect() : QRectF(dirty.boundingRect());
             amber.paint(&p, &option, nullptr);
         },
         [&](const std::vector<double>& from, const std::vector<double>& to) {
             return AmberSpectrum::changed(towerGeometry, lit(from), lit(to));
         }},
    };
    struct Case {
        const char* what;
        std::vector<double> from, to;
        bool small;  // a few bars, not the view
        bool low;    // bars that stay in the view's lower half, repainted only there
    };
    std::vector<double> base(31);
    for (size_t i = 0; i < base.size(); ++i) base[i] = 0.3 + 0.02 * double(i % 7);
    base[4] = 0.9;  // the tallest bar
    auto with = [&](std::initializer_list<std::pair<size_t, double>> changes) {
        std::vector<double> v = base;
        for (auto [i, level] : changes) v[i] = level;
        return v;
    };
    const Case cases[] = {
        {"one bar rises", base, with({{12, 0.55}}), true, false},
        {"two bars fall", base, with({{20, 0.1}, {30, 0.05}}), true, true},
        {"the first bar goes out", base, with({{0, 0.0}}), true, true},
        {"the tallest bar grows", base, with({{4, 1.0}}), true, false},
        {"a bar outgrows the tallest", base, with({{17, 0.98}}), true, false},
        {"all bars move", base, bands(3, 0), false, false},
    };
    for (const Analyser& analyser : analysers) {
        for (const Case& c : cases) {
            for (double dpr : {1.0, 2.0}) {
                const QSize size = analyser.size;
                auto frame = [&](const std::vector<double>& levels) {
                    QImage image = canvas(size, dpr, true);
                    QPainter p(&image);
                    analyser.paint(p, levels, {});
                    return image;
                };
                const QImage a = frame(c.from), b = frame(c.to);
                const QRegion region = analyser.changed(c.from, c.to);
                const std::string what = std::string(analyser.name) + ", " + c.what + " at " + std::to_string(int(dpr)) + "×";
                QRegion pixels;
                for (const QRect& r : region) pixels += QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toRect();
                int outside = 0, changed = 0;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x)
                        if (a.pixel(x, y) != b.pixel(x, y)) {
                            ++changed;
                            if (!pixels.contains(QPoint(x, y))) ++outside;
                        }
                EXPECT_GT(changed, 0) << what;
                EXPECT_EQ(outside, 0) << what;
                // As the window repaints it: what lies behind, then the view, only there.
                QImage partly = a;
                {
                    QPainter p(&partly);
                    p.setClipRegion(region);
                    p.drawImage(QPointF(0, 0), canvas(size, dpr, true));
                    analyser.paint(p, c.to, region);
                }
                EXPECT_EQ(compare(partly, b).pixels, 0) << what << ", drawn only where it changed";
                const QRect bounds = region.boundingRect();
                const bool small = bounds.width() * bounds.height() < size.width() * size.height() / 2;
                EXPECT_EQ(small, c.small) << what << ": " << bounds.width() << " × " << bounds.height();
                // Only around the segments that changed, not the bars' whole height.
                if (c.low) {
                    EXPECT_GT(bounds.top(), size.height() / 3) << what;
                }
            }
        }
    }
}

// Frame after frame through one tower analyser, each repainted only where
// it changed: a few bars at a time, the tallest bar and the first one, a
// segment turning hot in place, the peaks shown and hidden. Each frame is
// what a fresh analyser draws of it, pixel for pixel, and a frame that
// changes two bars far apart, or the tallest bar alone, computes their
// glow, not the other bars'.
TEST(MeterLayersTest, TheTowersKeptGlowFollowsEveryFrame) {
    const QSizeF size(770, 138);
    const auto g = AmberSpectrum::geometry(size, 31, 22, true);
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000) / 1000.0;
    };
    for (double dpr : {1.0, 2.0}) {
        AmberSpectrum kept(size, 22, true, true);
        std::vector<double> levels(31), peaks(31);
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = peaks[i] = 0.2 + 0.5 * next();
        bool showPeaks = true;
        AmberSpectrum::Lit shown;
        QImage image = canvas(size.toSize(), dpr, true);
        for (int f = 0; f < 40; ++f) {
            std::string what = "frame " + std::to_string(f);
            if (f % 9 == 4) {
                showPeaks = !showPeaks;
                kept.setShowPeaks(showPeaks);
                what += ", peaks " + std::string(showPeaks ? "shown" : "hidden");
            } else if (f % 7 == 3) {
                const auto tallest = std::max_element(levels.begin(), levels.end());
                *tallest = *tallest > 0.9 ? 0.6 : 0.98;
                what += ", the tallest bar";
            } else if (f % 11 == 6) {
                levels[0] = levels[0] > 0 ? 0.0 : 0.5;
                what += ", the first bar";
            } else if (f % 13 == 8 || f % 13 == 9) {
                // The segment that rounds the bar up fills and turns hot, the same segments lit.
                levels[5] = (f % 13 == 8 ? 19.6 : 20.1) / 22;
                what += ", a bar's last segment turning hot";
            } else {
                for (int n = 1 + int(next() * 4); n > 0; --n) levels[size_t(1 + next() * 29)] = 0.9 * next();
            }
            for (size_t i = 0; i < levels.size(); ++i) peaks[i] = std::max(levels[i], peaks[i] - 0.03);
            if (f % 13 == 8 || f % 13 == 9) peaks[5] = 0.99;
            const AmberSpectrum::Lit now = AmberSpectrum::classify(levels, peaks, 22, showPeaks);
            const QRegion region = f == 0 ? QRegion(kept.boundingRect().toAlignedRect()) : AmberSpectrum::changed(g, shown, now);
            shown = now;
            kept.setLevels(levels, peaks);
            {
                // As the canvas repaints it: what lies behind, then the analyser, only there.
                QPainter p(&image);
                p.setClipRegion(region);
                p.drawImage(QPointF(0, 0), canvas(size.toSize(), dpr, true));
                QStyleOptionGraphicsItem option;
                option.exposedRect = QRectF(region.boundingRect());
                kept.paint(&p, &option, nullptr);
            }
            AmberSpectrum fresh(size, 22, showPeaks, true);
            fresh.setLevels(levels, peaks);
            QImage whole = canvas(size.toSize(), dpr, true);
            {
                QPainter p(&whole);
                fresh.paint(&p, nullptr, nullptr);
            }
            EXPECT_EQ(compare(image, whole).pixels, 0) << what << " at " << dpr << "×";
        }
        // Two bars far apart change.
        const qint64 before = kept.glowPixelsMade();
        levels[3] = levels[3] > 0.5 ? 0.2 : 0.7;
        levels[27] = levels[27] > 0.5 ? 0.25 : 0.65;
        const AmberSpectrum::Lit now = AmberSpectrum::classify(levels, peaks, 22, showPeaks);
        const QRegion region = AmberSpectrum::changed(g, shown, now);
        ASSERT_FALSE(region.isEmpty());
        for (const QRect& r : region) ASSERT_TRUE(r.right() < g.segment(10, 0).left() || r.left() > g.segment(20, 0).right());
        kept.setLevels(levels, peaks);
        QPainter p(&image);
        QStyleOptionGraphicsItem option;
        option.exposedRect = QRectF(region.boundingRect());
        kept.paint(&p, &option, nullptr);
        // Each bar's glow reaches a few units past it, over the glow's height.
        const double reach = 2 * std::ceil(2 * 5) + 2;
        const qint64 bar = qint64((g.barWidth + 2 * reach + 2) * (g.usableHeight + 2 * reach));
        EXPECT_LE(kept.glowPixelsMade() - before, 2 * bar) << "at " << dpr << "×";
        // The tallest bar grows taller still.
        const size_t tallest = size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
        levels[tallest] = std::min(levels[tallest] + 0.2, 1.0);
        ASSERT_EQ(AmberSpectrum::changed(g, now, AmberSpectrum::classify(levels, peaks, 22, showPeaks)).rectCount(), 1);
        const qint64 grown = kept.glowPixelsMade();
        kept.setLevels(levels, peaks);
        kept.paint(&p, &option, nullptr);
        EXPECT_LE(kept.glowPixelsMade() - grown, bar) << "the tallest bar, at " << dpr << "×";
    }
}

// A tall bar that lights one segment more computes its glow anew around
// that segment, not over the bar's whole height, in the drawer's analyser
// and the tower's, and the bars that did not change take their glows as
// they were; the frame is still what a fresh analyser draws.
TEST(MeterLayersTest, AGlowIsComputedAnewOnlyAroundTheSegmentThatChanged) {
    std::vector<double> base(31);
    for (size_t i = 0; i < base.size(); ++i) base[i] = 0.3 + 0.02 * double(i % 7);
    base[4] = 0.86;
    std::vector<double> taller = base;
    taller[4] = 0.91;
    const QSize spectrumSize(349, 172);
    const QRectF panel = QRectF(QPointF(0, 0), spectrumSize).adjusted(6, 6, -6, -6);
    const auto spectrumPlot = SpectrumView::plot(panel.width(), panel.height(), base, base, false);
    const auto tower = AmberSpectrum::geometry({770, 138}, 31, 22, true);
    struct Case {
        const char* what;
        QSize size;
        double segment, glow;  // a segment's height, the glow's radius
        int glows;             // glows laid per frame that a bar's segments change
        std::function<void(QPainter&, const std::vector<double>&)> paint;
        std::function<qint64()> made;
    };
    for (double dpr : {1.0, 2.0}) {
        SpectrumView::Layers layers;
        AmberSpectrum amber({770, 138}, 22, true, true);
        const Case cases[] = {
            {"spectrum", spectrumSize, spectrumPlot.segmentHeight, 6, 3,
             [&](QPainter& p, const std::vector<double>& v) {
                 layers.paint(p, QRectF(QPointF(0, 0), spectrumSize), v, v);
             },
             [&] { return layers.glows.made; }},
            {"tower", {770, 138}, tower.segmentHeight, 5, 1,
             [&](QPainter& p, const std::vector<double>& v) {
                 amber.setLevels(v, v);
                 amber.paint(&p, nullptr, nullptr);
             },
             [&] { return amber.glowPixelsMade(); }},
        };
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " at " + std::to_string(int(dpr)) + "×";
            QImage image = canvas(c.size, dpr, true);
            {
                QPainter p(&image);
                c.paint(p, base);
            }
            const qint64 before = c.made();
            image = canvas(c.size, dpr, true);
            {
                QPainter p(&image);
                c.paint(p, taller);
            }
            QImage fresh = canvas(c.size, dpr, true);
            {
                QPainter p(&fresh);
                if (std::string(c.what) == "spectrum") {
                    SpectrumView::Layers once;
                    once.paint(p, QRectF(QPointF(0, 0), spectrumSize), taller, taller);
                } else {
                    AmberSpectrum once({770, 138}, 22, true, true);
                    once.setLevels(taller, taller);
                    once.paint(&p, nullptr, nullptr);
                }
            }
            EXPECT_EQ(compare(image, fresh).pixels, 0) << what;
            // The glow's picture reaches its pad (twice the radius and a pixel) each side of a segment.
            const double pad = std::ceil(2 * c.glow) + 1;
            const qint64 around = qint64((c.size.width() / 31.0 + 2 * pad + 2) * (2 * c.segment + 2 * pad + 4));
            EXPECT_GT(c.made() - before, 0) << what;
            EXPECT_LE(c.made() - before, c.glows * around) << what;
        }
        // The bars as they were take their glows again, looked up in no table: the
        // changed bar's two profiles (across and down) for each glow at most.
        const qint64 looked = layers.glows.looked;
        QImage image = canvas(spectrumSize, dpr, true);
        QPainter p(&image);
        layers.paint(p, QRectF(QPointF(0, 0), spectrumSize), base, base);
        EXPECT_GT(layers.glows.looked, looked) << dpr << "×";
        EXPECT_LE(layers.glows.looked - looked, 3 * 2) << dpr << "×";
    }
}

// The tower analyser's lit bars copied from its kept picture, a run of
// segments a bar, against each segment filled on its own: the same pixels
// over the whole item and over part of it, at 1× and 2×, smooth or not,
// for bars of every height, a segment that rounds a bar up above the hot
// row, and peaks; only what the picture does not hold is filled.
TEST(MeterLayersTest, TheTowersLitBarsComeFromAKeptPicture) {
    const QSizeF size(770, 138);
    std::vector<std::vector<double>> frames;
    unsigned seed = 11;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000) / 1000.0;
    };
    for (int f = 0; f < 4; ++f) {
        std::vector<double> levels(31);
        for (double& v : levels) v = next();
        frames.push_back(levels);
    }
    frames.push_back(std::vector<double>(31, 0.0));
    frames.push_back(std::vector<double>(31, 1.0));
    std::vector<double> roundsHot(31, 0.3);
    roundsHot[5] = 19.6 / 22;  // the segment that rounds it up lies in the hot rows, lit amber
    roundsHot[6] = 20.5 / 22;
    frames.push_back(roundsHot);
    for (const auto& [dpr, smooth] : {std::pair(1.0, true), std::pair(1.0, false), std::pair(2.0, true)})
        for (size_t f = 0; f < frames.size(); ++f) {
            const bool part = f % 2 == 1;
            const std::vector<double>& levels = frames[f];
            std::vector<double> peaks(levels.size());
            for (size_t i = 0; i < levels.size(); ++i) peaks[i] = std::min(levels[i] + 0.2 * next(), 1.0);
            AmberSpectrum kept(size, 22, true, true), direct(size, 22, true, true);
            direct.setKeepsLitBars(false);
            QImage images[2] = {canvas(size.toSize(), dpr, true), canvas(size.toSize(), dpr, true)};
            const QRectF exposed = part ? QRectF(130, 0, 200, size.height()) : kept.boundingRect();
            int item = 0;
            for (AmberSpectrum* one : {&kept, &direct}) {
                one->setLevels(levels, peaks);
                QPainter p(&images[item++]);
                p.setRenderHint(QPainter::Antialiasing, smooth);
                p.setClipRect(exposed);
                QStyleOptionGraphicsItem option;
                option.exposedRect = exposed;
                one->paint(&p, &option, nullptr);
            }
            const std::string what = "frame " + std::to_string(f) + " at " + std::to_string(dpr) + "×" +
                                     (smooth ? ", smooth" : "") + (part ? ", in part" : "");
            const Difference d = compare(images[0], images[1]);
            EXPECT_EQ(d.pixels, 0) << what << ", by up to " << d.largest;
            const AmberSpectrum::Lit lit = AmberSpectrum::classify(levels, peaks, 22, true);
            if (!part) {
                EXPECT_EQ(direct.segmentsFilled(), qint64(lit.normal.size() + lit.hot.size() + lit.peak.size()))
                    << what;
            }
            // The picture holds no segment that rounds a bar up in the hot rows, lit amber.
            const auto rounded = std::count_if(lit.normal.begin(), lit.normal.end(),
                                               [](const AmberSpectrum::Segment& s) { return s.row >= 18; });
            if (f == frames.size() - 1) {
                EXPECT_EQ(rounded, 2);
            }
            if (part) {
                EXPECT_LE(kept.segmentsFilled(), qint64(lit.peak.size()) + rounded) << what;
            } else {
                EXPECT_EQ(kept.segmentsFilled(), qint64(lit.peak.size()) + rounded) << what;
            }
        }
}

TapeDeckView::State deckState(int f) {
    return {-137.0 * f, -211.0 * f, 0.2 + 0.3 * f, {0.3 * f, 0.95 - 0.3 * f}, {0.4 * f + 0.1, 0.99}, f % 2 == 0, {}, {}};
}

// Frame `f` of a desktop cassette whose tape winds by `wind` a frame.
CassetteFace::Face cassetteFace(int f, double wind) {
    return CassetteFace::Face{"Bill Evans Trio", "Gloria's Step", "Sunday at the Village Vanguard", -97.0 * f,
                              -163.0 * f, 0.9 - wind * f};
}

TEST(MeterLayersTest, TapeDeckFramesMatchScratch) {
    TapeDeckView::Layers layers;
    expectSameFrame(
        QStringLiteral("tape_deck"), {380, 200},
        [&](QPainter& p, int f) { layers.paint(p, QRectF(14, 14, 351, 172), deckState(f)); },
        [&](QPainter& p, int f) { TapeDeckView::paint(p, QRectF(14, 14, 351, 172), deckState(f)); }, 3,
        kEdgeRowTolerance);
    // So narrow that the segments lie less than a pixel apart on a 1× screen.
    TapeDeckView::Layers narrow;
    expectSameFrame(
        QStringLiteral("tape_deck_narrow"), {280, 150},
        [&](QPainter& p, int f) { narrow.paint(p, QRectF(10, 10, 250, 122), deckState(f)); },
        [&](QPainter& p, int f) { TapeDeckView::paint(p, QRectF(10, 10, 250, 122), deckState(f)); }, 3,
        kEdgeRowTolerance);
}

using DrawAt = std::function<void(QPainter&, const QRectF& bounds, int state)>;

// Draws at each of `places` in turn, on a 1×, a 2× and again a 1× screen,
// through one object's kept pictures and from scratch, and compares the two;
// two states take turns, so that each place and screen meets pictures kept
// at the last (a hub at the same turn, say).
void expectKeptWherever(QSize size, const std::vector<QRectF>& places, const DrawAt& kept, const DrawAt& scratch,
                        int tolerance) {
    int f = 0;
    for (double dpr : {1.0, 2.0, 1.0})
        for (const QRectF& bounds : places) {
            QImage through = canvas(size, dpr, true), fresh = through;
            {
                QPainter p(&through);
                kept(p, bounds, f % 2);
            }
            {
                QPainter p(&fresh);
                scratch(p, bounds, f % 2);
            }
            const Difference d = compare(through, fresh);
            EXPECT_LE(d.largest, tolerance) << bounds.x() << "," << bounds.y() << " " << bounds.width() << "×"
                                            << bounds.height() << " at " << dpr << "×: " << d.pixels
                                            << " pixels differ";
            ++f;
        }
}

// One deck's kept pictures (its texture and hubs at device size) follow it
// to another size, another place between pixels and another screen, and its
// hubs through their turns.
TEST(MeterLayersTest, TapeDeckFramesMatchScratchWhereverItGoes) {
    TapeDeckView::Layers layers;
    expectKeptWherever(
        {380, 200},
        {QRectF(14, 14, 351, 172), QRectF(15, 14, 351, 172), QRectF(14, 14, 351, 173), QRectF(10, 10, 250, 122),
         QRectF(14, 14, 351, 172)},
        [&](QPainter& p, const QRectF& bounds, int f) { layers.paint(p, bounds, deckState(f)); },
        [&](QPainter& p, const QRectF& bounds, int f) { TapeDeckView::paint(p, bounds, deckState(f)); },
        kEdgeRowTolerance);
}

// Records the pictures a frame lays on the device: where each lands in
// device pixels and from how many of its pixels, and the texture brushes
// that fill paths. Nothing is drawn.
class PictureRecorder : public QPaintEngine {
public:
    struct Laid {
        QRectF target;  // device pixels
        QSizeF source;  // picture pixels
        bool turned = false;
        std::optional<QRegion> clip;  // device pixels, when the painter clipped
    };
    std::vector<Laid> laid;

    PictureRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
        if (state.state() & QPaintEngine::DirtyBrush) brush_ = state.brush();
        if (state.state() & QPaintEngine::DirtyBrushOrigin) origin_ = state.brushOrigin();
        if (state.state() & QPaintEngine::DirtyClipEnabled && !state.isClipEnabled()) clip_.reset();
        if (state.state() & QPaintEngine::DirtyClipRegion) {
            const QRegion region = transform_.map(state.clipRegion());
            if (state.clipOperation() == Qt::NoClip) clip_.reset();
            else if (state.clipOperation() == Qt::IntersectClip && clip_) *clip_ &= region;
            else clip_ = region;
        }
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
        lay(r, sr.size());
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF& sr) override { lay(r, sr.size()); }
    void drawPath(const QPainterPath& path) override { filled(path.boundingRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        filled(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawTextItem(const QPointF&, const QTextItem&) override {}

private:
    void lay(const QRectF& r, QSizeF source) {
        laid.push_back({transform_.mapRect(r), source, transform_.type() > QTransform::TxScale, clip_});
    }
    // A path filled with a picture lays the picture as the brush's transform places it.
    void filled(const QRectF& bounds) {
        if (brush_.style() != Qt::TexturePattern || bounds.isEmpty()) return;
        const QImage texture = brush_.textureImage();
        const QTransform placed = brush_.transform() * QTransform::fromTranslate(origin_.x(), origin_.y()) * transform_;
        laid.push_back({placed.mapRect(QRectF(QPointF(0, 0), QSizeF(texture.size()))), QSizeF(texture.size()),
                        placed.type() > QTransform::TxScale, clip_});
    }
    QTransform transform_;
    QBrush brush_;
    QPointF origin_;
    std::optional<QRegion> clip_;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(QSize size, double dpr) : size_(size), dpr_(dpr) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable PictureRecorder engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDevicePixelRatio: return int(dpr_);
        case PdmDevicePixelRatioScaled: return int(dpr_ * devicePixelRatioFScale());
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0;
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize size_;
    double dpr_;
};

// A frame of the deck or of the desktop cassette (after the first, which
// makes their pictures) lays every kept picture at its own scale or larger
// and none turned: no picture is scaled down or rotated again on every
// frame, as the tape texture, the hubs and the cassette's pack shadows were.
TEST(MeterLayersTest, DeckFramesScaleNoPictureDownAndTurnNone) {
    const auto cassette = [](int f) { return cassetteFace(f, 0.2); };
    for (double dpr : {1.0, 2.0}) {
        TapeDeckView::Layers deck;
        CassetteFace::Layers face;
        RecordingDevice device(QSize(900, 300) * dpr, dpr);
        for (int f = 0; f < 4; ++f) {
            device.engine.laid.clear();
            QPainter p(&device);
            deck.paint(p, QRectF(14, 14, 351, 172), deckState(f));
            face.paint(p, QRectF(400, 10, 440, 280), cassette(f));
        }
        ASSERT_FALSE(device.engine.laid.empty());
        for (const auto& laid : device.engine.laid) {
            EXPECT_FALSE(laid.turned) << dpr << "×: a picture turned at " << laid.target.x();
            EXPECT_GE(laid.target.width() + 1e-6, laid.source.width())
                << dpr << "×: a picture of " << laid.source.width() << " pixels laid on " << laid.target.width()
                << " at " << laid.target.x();
        }
    }
}

// A frame that repaints the reels lays each pixel of their window once (the
// kept packs, which cover it whole) and the hubs over it, not the deck's body
// under the packs as well.
TEST(MeterLayersTest, DeckFramesLayTheReelsWindowOnce) {
    const QRectF bounds(14, 14, 351, 172);
    for (double dpr : {1.0, 2.0}) {
        TapeDeckView::Layers deck;
        RecordingDevice device(QSize(400, 200) * dpr, dpr);
        const QRect window = TapeDeckView::reelArea(bounds).boundingRect();
        const QRect windowPixels(window.topLeft() * dpr, window.size() * dpr);
        QRegion hubs;
        for (int reel : {0, 1})
            for (const QRect& r : TapeDeckView::hubArea(bounds, reel)) hubs += QRect(r.topLeft() * dpr, r.size() * dpr);
        for (int f = 0; f < 4; ++f) {
            device.engine.laid.clear();
            QPainter p(&device);
            deck.paint(p, bounds, deckState(f), f == 0 ? QRegion() : TapeDeckView::reelArea(bounds));
            if (f == 0) continue;  // the first frame makes the pictures
            qint64 laid = 0;
            for (const auto& picture : device.engine.laid) {
                QRegion on = QRegion(picture.target.toAlignedRect()) & windowPixels;
                if (picture.clip) on &= *picture.clip;
                for (const QRect& r : on) laid += qint64(r.width()) * r.height();
            }
            qint64 once = qint64(windowPixels.width()) * windowPixels.height();
            for (const QRect& r : hubs) once += qint64(r.width()) * r.height();
            EXPECT_LE(laid, once) << dpr << "× frame " << f;
        }
    }
}

// The desktop cassette's kept pictures (its shadows and hubs laid at device
// size) follow it to another size, place and screen, and its hubs through
// their turns, as the deck's do. At some sizes and places a few of the kept
// layers' pixels round a step further (as they did before the shadows and
// hubs were kept); a stale picture is off by far more.
TEST(MeterLayersTest, CassetteWidgetFramesMatchScratchWhereverItGoes) {
    CassetteFace::Layers layers;
    const auto face = [](int f) { return cassetteFace(f, 0.35); };
    expectKeptWherever(
        {460, 300},
        {QRectF(10, 10, 440, 280), QRectF(11, 10, 440, 280), QRectF(10, 10, 440, 281), QRectF(10, 10, 320, 204),
         QRectF(10, 10, 440, 280)},
        [&](QPainter& p, const QRectF& bounds, int f) { layers.paint(p, bounds, face(f)); },
        [&](QPainter& p, const QRectF& bounds, int f) { CassetteFace::paint(p, bounds, face(f)); },
        kTextureTolerance + 1);
}

// Dimmed, the desktop cassette draws from desaturated copies of its kept
// pictures and its reels in desaturated colours; the frame is the coloured
// frame desaturated pixel by pixel, as the widget drew it every frame before,
// through a fade's saturations and on both screens.
TEST(MeterLayersTest, DimmedCassetteIsTheColouredFrameDesaturated) {
    CassetteFace::Layers layers;
    auto face = [](int f) {
        return CassetteFace::Face{"Bill Evans Trio", "Gloria's Step (take 2)", "Sunday at the Village Vanguard · 1961",
                                  -97.0 * f, -163.0 * f, 0.9 - 0.35 * f};
    };
    const QRectF bounds(0, 0, 440, 280);
    for (double saturation : {0.15, 0.5, 0.85}) {
        for (double dpr : {1.0, 2.0}) {
            for (int f = 0; f < 3; ++f) {
                QImage kept(QSize(440, 280) * dpr, QImage::Format_ARGB32_Premultiplied), old = kept;
                for (QImage* image : {&kept, &old}) {
                    image->setDevicePixelRatio(dpr);
                    image->fill(Qt::transparent);
                }
                {
                    QPainter p(&kept);
                    layers.paint(p, bounds, face(f), saturation);
                }
                {
                    QPainter p(&old);
                    CassetteFace::Layers coloured;
                    coloured.paint(p, bounds, face(f));
                }
                MeterPaint::saturate(old, saturation);
                const Difference d = compare(kept, old);
                EXPECT_LE(d.largest, kDimmedTolerance)
                    << "saturation " << saturation << " at " << dpr << "×, frame " << f << ": " << d.pixels << " pixels differ";
            }
        }
    }
    // Coloured again, it draws from the coloured pictures.
    QImage again = canvas({440, 280}, 1, true), coloured = again;
    {
        QPainter p(&again);
        layers.paint(p, bounds, face(1));
    }
    {
        QPainter p(&coloured);
        CassetteFace::Layers fresh;
        fresh.paint(p, bounds, face(1));
    }
    EXPECT_EQ(compare(again, coloured).pixels, 0);
}

TEST(MeterLayersTest, CassetteWidgetFramesMatchScratch) {
    CassetteFace::Layers layers;
    auto face = [](int f) {
        return CassetteFace::Face{"Bill Evans Trio", "Gloria's Step (take 2)", "Sunday at the Village Vanguard · 1961",
                                  -97.0 * f, -163.0 * f, 0.9 - 0.35 * f};
    };
    expectSameFrame(
        QStringLiteral("cassette_widget"), {460, 300},
        [&](QPainter& p, int f) { layers.paint(p, QRectF(10, 10, 440, 280), face(f)); },
        [&](QPainter& p, int f) { CassetteFace::paint(p, QRectF(10, 10, 440, 280), face(f)); }, 3, kTextureTolerance);
    // A frame repaints only the reels' area; what it draws there is the whole frame's.
    QImage whole = canvas({460, 300}, 2, true), part = whole;
    {
        QPainter p(&whole);
        CassetteFace::paint(p, QRectF(10, 10, 440, 280), face(1));
    }
    {
        QPainter p(&part);
        layers.paint(p, QRectF(10, 10, 440, 280), face(0));
        const QRect area = CassetteFace::reelArea(QRectF(10, 10, 440, 280)).toAlignedRect().adjusted(-1, -1, 1, 1);
        p.setClipRect(area);
        layers.paint(p, QRectF(10, 10, 440, 280), face(1));
    }
    EXPECT_LE(compare(whole, part).largest, kTextureTolerance);
}

TEST(MeterLayersTest, TheDeckChangesOnlyInItsMovingArea) {
    for (const QRectF bounds : {QRectF(14, 14, 351, 172), QRectF(10, 10, 250, 122)}) {
        for (int f = 0; f < 3; ++f) {
            QImage a = canvas({380, 200}, 2, true), b = a;
            {
                QPainter p(&a);
                TapeDeckView::paint(p, bounds, deckState(f));
            }
            {
                QPainter p(&b);
                TapeDeckView::paint(p, bounds, deckState(f + 1));
            }
            const QRegion area = TapeDeckView::movingArea(bounds);
            int outside = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y) && !area.contains(QPoint(x / 2, y / 2))) ++outside;
            EXPECT_EQ(outside, 0) << bounds.width() << " " << f;
        }
    }
}

TEST(MeterLayersTest, DrawerBackgroundMatchesScratch) {
    MeterLayer background(MeterLayer::Cover::whole);
    expectSameFrame(
        QStringLiteral("drawer_background"), {400, 200},
        [&](QPainter& p, int) {
            background.paint(p, QRectF(0, 0, 400, 200), QString(),
                             [](QPainter& q) { VUDrawer::paintBackground(q, QRect(0, 0, 400, 200)); });
        },
        [&](QPainter& p, int) { VUDrawer::paintBackground(p, QRect(0, 0, 400, 200)); });
}

TEST(MeterLayersTest, PicturesAreKeptAcrossFramesAndRedrawnOnChange) {
    VUMeterFace::Layers vu;
    SpectrumView::Layers spectrum;
    TapeDeckView::Layers deck;
    QImage image = canvas({1200, 200}, 2, true);
    auto frame = [&](int f, double width, VUTheme theme) {
        QPainter p(&image);
        vu.paint(p, QRectF(0, 0, width, 172), {0.1 * f, "L", theme, false, "VU"});
        spectrum.paint(p, QRectF(400, 0, width, 172), bands(f, 0), bands(f, 0));
        deck.paint(p, QRectF(800, 0, width, 172), deckState(f));
    };
    for (int f = 0; f < 5; ++f) frame(f, 300, VUTheme::green);
    EXPECT_EQ(vu.dial[0].draws(), 1);
    EXPECT_EQ(spectrum.back.draws(), 1);
    EXPECT_EQ(spectrum.front.draws(), 1);
    EXPECT_EQ(deck.body.draws(), 1);
    frame(5, 300, VUTheme::blue);  // a new look redraws the face only
    EXPECT_EQ(vu.dial[0].draws(), 2);
    EXPECT_EQ(spectrum.back.draws(), 1);
    frame(6, 320, VUTheme::blue);  // a new size redraws every picture
    EXPECT_EQ(vu.dial[0].draws(), 3);
    EXPECT_EQ(spectrum.back.draws(), 2);
    EXPECT_EQ(deck.body.draws(), 2);
    QImage other = canvas({1200, 200}, 1, true);  // and so does another screen
    {
        QPainter p(&other);
        deck.paint(p, QRectF(800, 0, 320, 172), deckState(7));
    }
    EXPECT_EQ(deck.body.draws(), 3);
    deck.drop();
    EXPECT_TRUE(deck.body.empty());
}

TEST(MeterLayersTest, PaintersOffThePixelGridDrawFromScratch) {
    // A scaled painter or a place between pixels cannot take a kept picture
    // pixel for pixel, so the frame is drawn in full and nothing is kept.
    VUMeterFace::Layers layers;
    const VUMeterFace::Face face{0.8, "L", VUTheme::amber, true, "VU"};
    expectSameFrame(
        QStringLiteral("vu_offgrid"), {330, 200},
        [&](QPainter& p, int) { layers.paint(p, QRectF(9.25, 9.5, 302, 172), face); },
        [&](QPainter& p, int) { VUMeterFace::paint(p, QRectF(9.25, 9.5, 302, 172), face); }, 1);
    expectSameFrame(
        QStringLiteral("vu_scaled"), {330, 200},
        [&](QPainter& p, int) {
            p.scale(0.8, 0.8);
            layers.paint(p, QRectF(10, 10, 302, 172), face);
        },
        [&](QPainter& p, int) {
            p.scale(0.8, 0.8);
            VUMeterFace::paint(p, QRectF(10, 10, 302, 172), face);
        }, 1);
    EXPECT_EQ(layers.dial[1].draws(), 0);
}

}  // namespace
}  // namespace quavel



