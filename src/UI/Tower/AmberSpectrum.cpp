#include "UI/Tower/AmberSpectrum.h"

#include <QPainter>
#include <QRegion>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerBlit.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerText.h"

namespace quavel {
namespace {

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

constexpr double kGlow = 5;

// The first row drawn hot.
int hotRow(int rows) { return int(rows * 0.82); }

}  // namespace

const std::vector<std::pair<int, const char*>>& AmberSpectrum::bandMarks() {
    static const std::vector<std::pair<int, const char*>> marks = {
        {0, "20"}, {4, "50"}, {7, "100"}, {10, "200"}, {14, "500"},
        {17, "1k"}, {20, "2k"}, {24, "5k"}, {27, "10k"}, {30, "20k"},
    };
    return marks;
}

AmberSpectrum::Lit AmberSpectrum::classify(const std::vector<double>& levels, const std::vector<double>& peaks,
                                           int rows, bool showPeaks) {
    Lit lit;
    classify(levels, peaks, rows, showPeaks, lit);
    return lit;
}

void AmberSpectrum::classify(const std::vector<double>& levels, const std::vector<double>& peaks, int rows,
                             bool showPeaks, Lit& lit) {
    for (auto* set : {&lit.normal, &lit.hot, &lit.peak}) set->clear();
    const int hot = hotRow(rows);
    for (int i = 0; i < int(levels.size()); ++i) {
        const double v = std::clamp(finite(levels[i]), -1.0, 2.0) * rows;
        const int n = v <= 0 ? 0 : std::min(rows, int(v));
        for (int k = 0; k < n; ++k) (k >= hot ? lit.hot : lit.normal).push_back({i, k});
        if (n < rows && v - n > 0.4) lit.normal.push_back({i, n});
        if (showPeaks && i < int(peaks.size())) {
            const double p = finite(peaks[i]);
            if (p > 0.04) {
                const int k = int(std::floor(std::min(p, 2.0) * rows));
                if (k >= n && k < rows) lit.peak.push_back({i, k});
            }
        }
    }
}

std::vector<MeterPaint::ColumnMask::Column> AmberSpectrum::columns(const Geometry& g, const Lit& lit) {
    std::vector<MeterPaint::ColumnMask::Column> out(size_t(g.bands));
    for (int band = 0; band < g.bands; ++band) {
        const QRectF one = g.segment(band, 0);
        out[size_t(band)].left = one.left();
        out[size_t(band)].right = one.right();
    }
    // A peak may sit on the segment that rounds its bar up: that segment glows once.
    for (const auto* set : {&lit.normal, &lit.hot, &lit.peak})
        for (const auto& s : *set) {
            if (s.band < 0 || s.band >= g.bands || s.row < 0 || s.row >= g.rows) continue;
            const QRectF r = g.segment(s.band, s.row);
            auto& rows = out[size_t(s.band)].rows;
            const std::pair<double, double> span(r.top(), r.bottom());
            if (std::find(rows.begin(), rows.end(), span) == rows.end()) rows.push_back(span);
        }
    return out;
}

QRectF AmberSpectrum::Geometry::segment(int band, int row) const {
    return {left + pitch * band, baseLine - segmentHeight * (row + 1) - gap * row, barWidth, segmentHeight};
}

AmberSpectrum::Geometry AmberSpectrum::geometry(QSizeF size, int bandCount, int rows, bool showScale) {
    Geometry g{};
    g.bands = std::max(bandCount, 1);
    g.rows = std::max(rows, 1);
    g.left = showScale ? 28 : 4;
    g.bottom = showScale ? 15 : 3;
    g.gap = showScale ? 2 : 1;
    g.barWidth = (size.width() - g.left - 4 - g.gap * (g.bands - 1)) / g.bands;
    g.pitch = g.barWidth + g.gap;
    g.usableHeight = size.height() - 4 - g.bottom;
    g.segmentHeight = (g.usableHeight - g.gap * (g.rows - 1)) / g.rows;
    g.baseLine = size.height() - g.bottom;
    return g;
}

double AmberSpectrum::scaleLabelY(const Geometry& g, int value) {
    return std::min(std::max(4 + g.usableHeight * (-value) / 60.0, 8.0), g.baseLine - 4);
}

AmberSpectrum::AmberSpectrum(QSizeF size, int rows, bool showPeaks, bool showScale, QGraphicsItem* parent)
    : QGraphicsItem(parent), size_(size), rows_(std::max(rows, 1)), showPeaks_(showPeaks), showScale_(showScale) {
    setAcceptedMouseButtons(Qt::NoButton);
    // The exposed part reaches paint(), which then draws the glow only there.
    setFlag(ItemUsesExtendedStyleOption);
    TowerCanvas::markLive(this);
}

namespace {

// Each band's lit segments of each set (normal, hot, peak), as bits of
// their rows: `words` to a set.
constexpr size_t kSets = 3;
std::vector<uint64_t> byBand(const AmberSpectrum::Lit& lit, int bands, size_t words) {
    std::vector<uint64_t> out(size_t(std::max(bands, 0)) * kSets * words);
    size_t set = 0;
    for (const auto* segments : {&lit.normal, &lit.hot, &lit.peak}) {
        for (const auto& s : *segments)
            if (s.band >= 0 && s.band < bands && s.row >= 0 && size_t(s.row) < words * 64)
                out[(size_t(s.band) * kSets + set) * words + size_t(s.row) / 64] |= uint64_t(1) << (s.row % 64);
        ++set;
    }
    return out;
}

}  // namespace

QRegion AmberSpectrum::changed(const Geometry& g, const Lit& from, const Lit& to) {
    // Room for every row a segment of either names.
    int rows = g.rows;
    for (const Lit* lit : {&from, &to})
        for (const auto* set : {&lit->normal, &lit->hot, &lit->peak})
            for (const auto& s : *set) rows = std::max(rows, s.row + 1);
    const size_t words = size_t(rows + 63) / 64, span = kSets * words;
    const auto a = byBand(from, g.bands, words), b = byBand(to, g.bands, words);
    const QRectF whole(0, 0, g.left + g.pitch * g.bands + 4, g.baseLine + g.bottom);
    // The glow's picture lies on the whole grid, so a band's glow changes
    // with its segments alone, and only around those that changed. It
    // reaches its pad beyond them, and may land a pixel further on a scaled
    // screen. A segment that keeps its place but turns hot, or becomes a
    // peak, changes too.
    const double reach = std::ceil(2 * kGlow) + 2;
    QRegion out;
    for (int i = 0; i < g.bands; ++i) {
        int low = rows, high = -1;
        for (size_t set = 0; set < kSets; ++set)
            for (size_t w = 0; w < words; ++w) {
                const size_t at = size_t(i) * span + set * words + w;
                if (const uint64_t differ = a[at] ^ b[at]) {
                    low = std::min(low, int(w * 64) + std::countr_zero(differ));
                    high = std::max(high, int(w * 64) + 63 - std::countl_zero(differ));
                }
            }
        if (high < low) continue;
        const QRectF top = g.segment(i, high), bottom = g.segment(i, low);
        out += QRectF(QPointF(top.left() - reach, top.top() - reach), QPointF(top.right() + reach, bottom.bottom() + reach))
                   .toAlignedRect() &
               whole.toAlignedRect();
    }
    return out;
}

AmberSpectrum::Bars AmberSpectrum::bars(const Lit& lit, int bands, int rows) {
    Bars out;
    out.runs.assign(size_t(std::max(bands, 0)), 0);
    out.rest.peak = lit.peak;
    const int hot = hotRow(rows);
    // Which segments the picture holds in the colour they are lit in.
    std::vector<uint8_t> held(out.runs.size() * size_t(std::max(rows, 0)));
    auto at = [&](const Segment& s) { return size_t(s.band) * size_t(rows) + size_t(s.row); };
    auto inside = [&](const Segment& s) { return s.band >= 0 && s.band < bands && s.row >= 0 && s.row < rows; };
    for (const Segment& s : lit.normal)
        if (inside(s) && s.row < hot) held[at(s)] = 1;
        else out.rest.normal.push_back(s);
    for (const Segment& s : lit.hot)
        if (inside(s) && s.row >= hot) held[at(s)] = 2;
        else out.rest.hot.push_back(s);
    for (int band = 0; band < bands; ++band) {
        int& run = out.runs[size_t(band)];
        while (run < rows && held[at({band, run})]) ++run;
        // Above a gap, a segment is filled on its own.
        for (int row = run + 1; row < rows; ++row)
            if (const uint8_t h = held[at({band, row})]) (h == 1 ? out.rest.normal : out.rest.hot).push_back({band, row});
    }
    return out;
}

void AmberSpectrum::setLevels(const std::vector<double>& levels, const std::vector<double>& peaks) {
    const bool bands = levels.size() != levels_.size();
    levels_.assign(levels.begin(), levels.end());
    peaks_.assign(peaks.begin(), peaks.end());
    // Into the buffers of the frame before last: a frame allocates nothing.
    classify(levels_, peaks_, rows_, showPeaks_, next_);
    if (!bands && next_ == shown_) return;
    const QRegion dirty =
        bands ? QRegion() : changed(geometry(size_, int(levels_.size()), rows_, showScale_), shown_, next_);
    std::swap(shown_, next_);
    barsStale_ = true;
    if (bands) {
        TowerCanvas::repaintLive(this);
        return;
    }
    parts_.clear();
    for (const QRect& r : dirty) parts_.push_back(QRectF(r) & boundingRect());
    TowerCanvas::repaintLive(this, parts_);
}

void AmberSpectrum::setShowPeaks(bool on) {
    if (on == showPeaks_) return;
    showPeaks_ = on;
    shown_ = classify(levels_, peaks_, rows_, showPeaks_);
    barsStale_ = true;
    update();
}

QRectF AmberSpectrum::boundingRect() const { return QRectF(QPointF(0, 0), size_); }

void AmberSpectrum::paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) {
    const Geometry g = geometry(size_, int(levels_.size()), rows_, showScale_);
    const double ratio = std::max(MeterLayer::ratio(*p) * std::abs(p->worldTransform().m22()), 0.05);
    // The unlit grid and the labels only change with the band count and scale.
    if (g.bands != gridBands_ || ratio != gridRatio_) {
        gridBands_ = g.bands;
        gridRatio_ = ratio;
        // Drawn at the device's own pixel size through a scaled painter, so
        // the picture lands pixel for pixel at any scale of the canvas.
        grid_ = QImage((size_ * ratio).toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        grid_.fill(Qt::transparent);
        QPainter gp(&grid_);
        gp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        gp.scale(ratio, ratio);
        QPainterPath all;
        for (int i = 0; i < g.bands; ++i)
            for (int k = 0; k < g.rows; ++k) all.addRect(g.segment(i, k));
        gp.fillPath(all, Alu::faded(Alu::amber(), 0.07));
        if (showScale_) {
            const TowerText::Style style{7.5, QFont::Medium, TowerText::Face::mono};
            const QColor ink = Alu::faded(Alu::amber(), 0.55);
            for (int value : {0, -20, -40, -60}) {
                const QString text = value == 0 ? QStringLiteral("0 dB") : QString::number(value);
                const double y = scaleLabelY(g, value);
                TowerText::draw(gp, QRectF(0, y - 6, 24, 12), Qt::AlignRight | Qt::AlignVCenter, text, style, ink);
            }
            for (const auto& [index, label] : bandMarks()) {
                if (index >= g.bands) continue;
                TowerText::drawCentered(gp, {g.left + g.pitch * index + g.barWidth / 2, size_.height() - g.bottom / 2 + 1},
                                        QString::fromLatin1(label), style, ink);
            }
        }
        gp.end();
        grid_.setDevicePixelRatio(ratio);
        lit_ = QImage();
    }
    TowerBlit::atDevicePixels(*p, boundingRect().topLeft(), grid_);

    // The segments setLevels() and setShowPeaks() last classified.
    const Lit& lit = shown_;
    // One glow for all three sets, tinted amber, summed from each band's.
    // Only what the view repaints: the bands that changed, most frames.
    const QRegion exposed = option && option->exposedRect.isValid() && option->exposedRect != boundingRect()
                                ? QRegion(option->exposedRect.toAlignedRect())
                                : QRegion();
    const QRectF grid(g.segment(0, g.rows - 1).topLeft(), g.segment(g.bands - 1, 0).bottomRight());
    MeterPaint::ColumnMask(columns(g, lit), kGlow, &glows_, grid)
        .glow(*p, Alu::faded(Alu::amber(), 0.5), kGlow, exposed);
    // A rectangle at a time: the painter fills rectangles far faster than
    // one path of a few hundred of them, and they never overlap.
    // Only those the repaint reaches: the painter would clip the others away.
    const QRectF reached = option && option->exposedRect.isValid() ? option->exposedRect : boundingRect();
    auto fill = [&](const std::vector<Segment>& segments, const QColor& color) {
        for (const auto& s : segments)
            if (const QRectF r = g.segment(s.band, s.row); r.intersects(reached)) {
                p->fillRect(r, color);
                ++filled_;
            }
    };
    // A bar's run of segments is copied from the picture of the lit bars
    // with the whole pixels around it, which must hold no pixel of the next
    // bar or of the segment above: at least a pixel between them.
    if (keepsLit_ && g.gap * ratio >= 1 && TowerBlit::pixelForPixel(*p, ratio)) {
        // Filled as the painter would fill each segment.
        const bool smooth = p->testRenderHint(QPainter::Antialiasing);
        if (lit_.isNull() || litSmooth_ != smooth) {
            litSmooth_ = smooth;
            lit_ = QImage(grid_.size(), QImage::Format_ARGB32_Premultiplied);
            lit_.fill(Qt::transparent);
            QPainter lp(&lit_);
            lp.setRenderHint(QPainter::Antialiasing, smooth);
            lp.scale(ratio, ratio);
            for (int i = 0; i < g.bands; ++i)
                for (int k = 0; k < g.rows; ++k)
                    lp.fillRect(g.segment(i, k), k >= hotRow(g.rows) ? Alu::amberHot() : Alu::amber());
            lp.end();
            lit_.setDevicePixelRatio(ratio);
        }
        if (barsStale_) {
            bars_ = bars(lit, g.bands, g.rows);
            barsStale_ = false;
        }
        for (int band = 0; band < g.bands; ++band) {
            const int run = bars_.runs[size_t(band)];
            if (run == 0) continue;
            const QRectF bottom = g.segment(band, 0), top = g.segment(band, run - 1);
            const QRectF bar(top.topLeft(), bottom.bottomRight());
            if (!bar.intersects(reached)) continue;
            TowerBlit::partAtDevicePixels(*p, boundingRect().topLeft(), lit_,
                                          QRectF(bar.topLeft() * ratio, bar.size() * ratio).toAlignedRect());
        }
        fill(bars_.rest.normal, Alu::amber());
        fill(bars_.rest.hot, Alu::amberHot());
        fill(bars_.rest.peak, Alu::rgb(1.0, 0.92, 0.70));
        return;
    }
    fill(lit.normal, Alu::amber());
    fill(lit.hot, Alu::amberHot());
    fill(lit.peak, Alu::rgb(1.0, 0.92, 0.70));
}

}  // namespace quavel
