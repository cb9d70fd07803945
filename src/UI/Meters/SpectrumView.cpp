/*
 * Turns levels and peaks into columns of 20 segments and paints them with glow, scales and glass.
 * counts() works out the geometry and which segments light, plot() adds paths to that, and
 * changed() compares two such results. Painting runs from back through bars to front: the static
 * paint() draws all of it afresh, while Layers copies the bars from kept pictures and turns to
 * paint() where MeterLayer::aligned refuses the position. setBands() stores the data and asks for
 * a repaint where it differs from shown_, and paintEvent() passes the resulting region to Layers.
 * A resize clears the pictures and shown_ together.
 */
#include "UI/Meters/SpectrumView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "UI/Kit/Fonts.h"
#include "UI/Meters/MeterPaint.h"

namespace quavel {

namespace {

const QColor& phosphor() {
    static const QColor c = QColor::fromRgbF(0.42f, 1.0f, 0.86f);
    return c;
}

const QColor& phosphorCore() {
    static const QColor c = QColor::fromRgbF(0.8f, 1.0f, 0.95f);
    return c;
}

// The colour is taken by value, so the shared phosphor colours keep their own alpha.
QColor faded(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Levels from outside are held to 0 … 1; NaN counts as 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// Margins between the panel and its segments: the decibel scale stands in the left one, the title
// in the top one and the frequency labels in the bottom one. A panel of 318 × 160 leaves 282 × 122
// for the segments.
constexpr double kLeft = 26, kRight = 10, kTop = 20, kBottom = 18;

}  // namespace

// Segment 0 stands on `bottom` and y grows downwards. With segments 4.2 high and bottom at 142,
// segment 0 spans 137.8 … 142 and segment 1 spans 131.6 … 135.8, two units above it. The count
// must be at least 1, since 0 would give a height of −2.
QRectF SpectrumView::Plot::segments(size_t column, int first, int count) const {
    const double top = bottom - (first + count) * segmentHeight - 2 * (first + count - 1);
    return {kLeft + double(column) * (columnWidth + 2), top, columnWidth,
            count * segmentHeight + 2 * (count - 1)};
}

// A column with nothing to show still gets its left and right edges with no rows, so that indices
// here match those of litCount and peakAt. Rows run from the bottom up.
std::vector<MeterPaint::ColumnMask::Column> SpectrumView::Plot::columns(bool peaks) const {
    std::vector<MeterPaint::ColumnMask::Column> out(litCount.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const QRectF one = segments(i, 0, 1);
        out[i].left = one.left();
        out[i].right = one.right();
        out[i].rows.reserve(size_t(peaks ? 1 : std::max(litCount[i], 0)));
        auto add = [&](int row) {
            const QRectF s = segments(i, row, 1);
            out[i].rows.emplace_back(s.top(), s.bottom());
        };
        if (peaks) {
            if (peakAt[i] >= 0) add(peakAt[i]);
        } else {
            for (int row = 0; row < litCount[i]; ++row) add(row);
        }
    }
    return out;
}

// Geometry and lit segments without any path. An empty litCount is the sign that there is nothing
// to draw, either for want of bands or because the canvas is too small; callers test for that or
// loop over its size.
SpectrumView::Plot SpectrumView::counts(double Wc, double Hc, const std::vector<double>& levels,
                                        const std::vector<double>& peaks) {
    Plot out;
    const double W = Wc - kLeft - kRight, H = Hc - kTop - kBottom, B = H + kTop;
    const size_t c = levels.size();
    if (c == 0) return out;
    // Gaps of two units come off first: c − 1 between the columns and 19, so 38 units, between the
    // segments. With 30 bands on 282 × 122 a column is about 7.47 wide and a segment 4.2 high.
    const double cw = (W - double(c - 1) * 2) / double(c);
    const double sh = (H - 38) / 20;
    out.columnWidth = cw;
    out.segmentHeight = sh;
    out.bottom = B;
    // This return comes before litCount is filled, so a canvas with no room for its gaps leaves no
    // segment of negative size to draw.
    if (cw <= 0 || sh <= 0) return out;
    out.litCount.assign(c, 0);
    out.peakAt.assign(c, -1);
    for (size_t i = 0; i < c; ++i) {
        // A segment lights once the level is more than 0.35 into it. A level of 0.51 gives 10.2
        // and lights 10 segments; 0.52 gives 10.4 and lights 11. At full level m is 20 and there
        // is no further segment to add.
        const double v = unit(levels[i]) * 20;
        const int m = int(v);
        int& n = out.litCount[i];
        n = std::min(m, 20);
        if (m < 20 && v - m > 0.35) ++n;
        // The peaks may be fewer than the levels; a column without one counts as 0 and shows none.
        const double q = i < peaks.size() ? unit(peaks[i]) : 0.0;
        const int u = int(std::floor(q * 20));
        // The peak is compared with m, not with the rounded-up count, so it may fall on the
        // topmost lit segment: level and peak both at 0.52 light segments 0 … 10 and put the peak
        // on 10. A peak below the level is left out.
        if (q > 0.04 && u >= m && u <= 19) out.peakAt[i] = u;
    }
    return out;
}

// Builds the paths from counts(), so both agree on every segment. The grid takes all 20 segments
// of each column whatever the levels are, which lets callers pass zeros to get the grid alone.
SpectrumView::Plot SpectrumView::plot(double Wc, double Hc, const std::vector<double>& levels,
                                      const std::vector<double>& peaks, bool withGrid) {
    Plot out = counts(Wc, Hc, levels, peaks);
    for (size_t i = 0; i < out.litCount.size(); ++i) {
        if (withGrid)
            for (int j = 0; j < 20; ++j) out.grid.addRect(out.segments(i, j, 1));
        for (int j = 0; j < out.litCount[i]; ++j) out.lit.addRect(out.segments(i, j, 1));
        if (out.peakAt[i] >= 0) out.peak.addRect(out.segments(i, out.peakAt[i], 1));
    }
    return out;
}

namespace {

QPainterPath panelShape(const QRectF& panel) {
    QPainterPath shape;
    shape.addRoundedRect(panel, 6, 6);
    return shape;
}

// Runs `draw(Wc, Hc)` clipped to the panel with the origin at its corner.
template <class Draw>
void inPanel(QPainter& p, const QRectF& panel, Draw draw) {
    p.save();
    // The clip is set before the origin moves because the panel is given in the caller's
    // coordinates. Intersecting keeps a clip the caller has already set.
    p.setClipPath(panelShape(panel), Qt::IntersectClip);
    p.translate(panel.topLeft());
    draw(panel.width(), panel.height());
    p.restore();
}

// Bezel, dark glass and the unlit grid.
void paintBack(QPainter& p, const QRectF& bounds, const QRectF& panel, size_t bands) {
    MeterPaint::bezel(p, bounds);
    QLinearGradient back(panel.topLeft(), panel.bottomLeft());
    back.setColorAt(0, QColor::fromRgbF(0.03f, 0.05f, 0.055f));
    back.setColorAt(1, QColor::fromRgbF(0.01f, 0.015f, 0.02f));
    p.fillPath(panelShape(panel), back);
    inPanel(p, panel, [&](double Wc, double Hc) {
        // The levels are zeros because the grid depends on the band count and the size alone.
        const SpectrumView::Plot pl = SpectrumView::plot(Wc, Hc, std::vector<double>(bands, 0.0), {});
        if (!pl.grid.isEmpty()) p.fillPath(pl.grid, faded(phosphor(), 0.075));
    });
}

// How far the glow reaches beyond a segment.
constexpr double kGlow = 6;

// The glow of the lit segments and peaks, through Mask or ColumnMask.
template <class Mask, class... Within>
void paintGlow(QPainter& p, const Mask& lit, const Mask& peak, const Within&... within) {
    // A wide, weaker glow goes down first and a tight, strong one over it, which gives each lit
    // segment a bright edge with a soft surround. Callers draw the segments themselves afterwards.
    lit.glow(p, faded(phosphor(), 0.55), kGlow, within...);
    peak.glow(p, faded(phosphor(), 0.45), kGlow, within...);
    lit.glow(p, faded(phosphor(), 0.9), 1.6, within...);
}

// Where every segment of a plot lies: the glow's pictures are laid on it.
QRectF gridOf(const SpectrumView::Plot& pl) {
    // The first and last columns at full height span the whole grid. The test for empty also keeps
    // size() − 1 from wrapping around.
    return pl.litCount.empty() ? QRectF() : pl.segments(0, 0, 20) | pl.segments(pl.litCount.size() - 1, 0, 20);
}

void paintGlow(QPainter& p, const SpectrumView::Plot& pl) {
    const QRectF grid = gridOf(pl);
    paintGlow(p, MeterPaint::Mask(pl.lit, kGlow, {}, grid), MeterPaint::Mask(pl.peak, kGlow, {}, grid));
}

// The lit segments and peaks with their glow.
void paintBars(QPainter& p, const QRectF& panel, const std::vector<double>& levels, const std::vector<double>& peaks) {
    inPanel(p, panel, [&](double Wc, double Hc) {
        // The grid is left out because paintBack() has already drawn it. Peaks are filled after
        // the lit segments, so that a peak on a lit segment shows in the brighter colour.
        const SpectrumView::Plot pl = SpectrumView::plot(Wc, Hc, levels, peaks, false);
        paintGlow(p, pl);
        p.fillPath(pl.lit, phosphor());
        p.fillPath(pl.peak, phosphorCore());
    });
}

// Scan lines, scales, glass glare, rim and title over the bars.
void paintFront(QPainter& p, const QRectF& panel, size_t bands) {
    inPanel(p, panel, [&](double Wc, double Hc) {
        const double W = Wc - kLeft - kRight, H = Hc - kTop - kBottom, B = H + kTop;
        if (H > 0) {
            QPainterPath scan;
            for (double y = kTop; y < B; y += 3) {
                scan.moveTo(kLeft, y);
                scan.lineTo(kLeft + W, y);
            }
            p.strokePath(scan, QPen(QColor(0, 0, 0, 71), 0.6));
        }
        const QFont small = Fonts::mono(7, QFont::Medium);
        p.setFont(small);
        p.setPen(faded(phosphor(), 0.45));
        for (int d : {0, -20, -40, -60}) {
            // 0 dB lies at the top of the segments and −60 at the bottom. With H at 122 the labels
            // would fall at 20, 60.7, 101.3 and 142, and the clamp moves the outer two to 23 and
            // 139. The inner max keeps the upper limit from dropping below the lower one, which
            // std::clamp does not allow.
            const double y = std::clamp(kTop + H * (-d / 60.0), 23.0, std::max(23.0, B - 3));
            const QString text = d == 0 ? QStringLiteral("0") : QStringLiteral("\u2212%1").arg(-d);
            p.drawText(QRectF(0, y - 6, 21, 12), Qt::AlignRight | Qt::AlignVCenter, text);
        }
        // The same width as in counts(), so that labels stand under their columns. Without bands
        // it stays 0 and the loop below skips each label.
        const double columnWidth = bands ? (W - double(bands - 1) * 2) / double(bands) : 0;
        // The columns are a third of an octave apart, starting at 20 Hz: column 5 is 20 · 2^(5/3),
        // about 63 Hz, and six columns further on is two octaves up, at 250. A host with other
        // bands needs another table.
        static const std::pair<size_t, const char*> labels[] = {{0, "20"},  {5, "63"},  {11, "250"},
                                                                {17, "1k"}, {23, "4k"}, {29, "16k"}};
        for (const auto& [column, text] : labels) {
            if (column >= bands) continue;
            const double x = kLeft + double(column) * (columnWidth + 2) + columnWidth / 2;
            p.drawText(QRectF(x - 20, Hc - 16, 40, 12), Qt::AlignCenter, QString::fromLatin1(text));
        }
    });

    // Glass glare and rim.
    QLinearGradient glare(panel.topLeft(), panel.bottomRight());
    glare.setColorAt(0, QColor(255, 255, 255, 26));
    // The glare breaks off between 0.42 and 0.43, which draws a visible edge across the glass
    // instead of a fade.
    glare.setColorAt(0.42, QColor(255, 255, 255, 5));
    glare.setColorAt(0.43, QColor(255, 255, 255, 0));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(panelShape(panel), glare);
    QLinearGradient rim(panel.topLeft(), panel.bottomLeft());
    rim.setColorAt(0, QColor(0, 0, 0, 230));
    rim.setColorAt(1, QColor(255, 255, 255, 26));
    QPainterPath inner;
    // The path is inset by half the pen's width, and the radius shrinks with it, so the whole
    // stroke stays inside the panel.
    inner.addRoundedRect(panel.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
    p.strokePath(inner, QPen(QBrush(rim), 1.5));

    QFont title = Fonts::mono(7, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(title);
    const QString first = QStringLiteral("SPECTRUM ANALYZER");
    // Measured with the spaced font, so the letter spacing counts and the second text starts 6
    // units after the first ends.
    const double firstWidth = QFontMetricsF(title).horizontalAdvance(first);
    const QRectF row(panel.left() + 10, panel.top() + 6, panel.width(), 9);
    p.setPen(faded(phosphor(), 0.5));
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, first);
    p.setPen(faded(phosphor(), 0.35));
    p.drawText(row.translated(firstWidth + 6, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("1/3 OCT"));
}

QRectF panelOf(const QRectF& bounds) { return bounds.adjusted(6, 6, -6, -6); }

bool drawable(const QRectF& panel) { return panel.width() > 0 && panel.height() > 0; }

}  // namespace

void SpectrumView::paint(QPainter& p, const QRectF& bounds, const std::vector<double>& levels,
                         const std::vector<double>& peaks) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelOf(bounds);
    // Bounds of 12 units or less in either direction leave no panel inside the bezel.
    if (!drawable(panel)) {
        MeterPaint::bezel(p, bounds);
    } else {
        paintBack(p, bounds, panel, levels.size());
        paintBars(p, panel, levels, peaks);
        paintFront(p, panel, levels.size());
    }
    p.restore();
}

void SpectrumView::Layers::paint(QPainter& p, const QRectF& bounds, const std::vector<double>& levels,
                                 const std::vector<double>& peaks, const QRegion& dirty) {
    const QRectF panel = panelOf(bounds);
    if (!drawable(panel) || !MeterLayer::aligned(p, bounds.topLeft())) {
        SpectrumView::paint(p, bounds, levels, peaks);
        return;
    }
    const size_t bands = levels.size();
    // Besides size and place, the band count is the one input of the kept pictures; levels and
    // peaks must not enter them.
    const QString look = QString::number(bands);
    // The picture is wider than the bounds by the shadow's reach, or the bezel's shadow would be
    // cut off at its edge.
    const double m = MeterPaint::kShadowReach;
    auto hinted = [](QPainter& q) { q.setRenderHint(QPainter::Antialiasing); };
    back.paint(p, bounds.adjusted(-m, -m, m, m), look, [&](QPainter& q) {
        hinted(q);
        paintBack(q, bounds, panel, bands);
    });
    // Every segment lit, and every one a peak: a frame copies the segments it lights from these.
    const double dpr = MeterLayer::ratio(p);
    auto allLit = [&](MeterLayer& layer, const QColor& color) {
        layer.keep(p, bounds, look, [&](QPainter& q) {
            hinted(q);
            inPanel(q, panel, [&](double Wc, double Hc) {
                q.fillPath(plot(Wc, Hc, std::vector<double>(bands, 0.0), {}).grid, color);
            });
        });
    };
    allLit(lit, phosphor());
    allLit(peak, phosphorCore());
    p.save();
    hinted(p);
    inPanel(p, panel, [&](double Wc, double Hc) {
        // counts() is enough here, as the segments are copied from pictures and no path is filled.
        const Plot pl = counts(Wc, Hc, levels, peaks);
        const QRectF grid = gridOf(pl);
        // The glow goes under the segments copied below. The region is moved by the panel's corner
        // because inPanel() has put the origin there.
        paintGlow(p, MeterPaint::ColumnMask(pl.columns(false), kGlow, &glows, grid),
                  MeterPaint::ColumnMask(pl.columns(true), kGlow, &glows, grid),
                  dirty.translated(-panel.topLeft().toPoint()));
        // Segments lie two units apart, so the whole pixels around a run of
        // them hold no other segment's pixels.
        auto copy = [&](const MeterLayer& layer, QRectF segments) {
            // The kept picture starts at the bounds' corner while segments count from the panel's,
            // hence the shift. At a ratio of 1.5 and a panel 6 units in, a column at x 26 starts
            // at pixel 48, and its width of 7.47 grows to 12 whole pixels.
            const QRect pixels = QRectF((segments.topLeft() + panel.topLeft() - bounds.topLeft()) * dpr,
                                        segments.size() * dpr).toAlignedRect();
            // The way back from the widened pixels to painter units, 26 and 8 wide in that
            // example, so that each pixel lands on one pixel without scaling.
            const QRectF target(QPointF(pixels.topLeft()) / dpr - panel.topLeft() + bounds.topLeft(),
                                QSizeF(pixels.size()) / dpr);
            layer.put(p, target, pixels);
        };
        for (size_t i = 0; i < pl.litCount.size(); ++i)
            if (pl.litCount[i] > 0) copy(lit, pl.segments(i, 0, pl.litCount[i]));
        // Peaks come after the lit runs, for the same overlap as in paintBars().
        for (size_t i = 0; i < pl.peakAt.size(); ++i)
            if (pl.peakAt[i] >= 0) copy(peak, pl.segments(i, pl.peakAt[i], 1));
    });
    p.restore();
    front.paint(p, bounds, look, [&](QPainter& q) {
        hinted(q);
        paintFront(q, panel, bands);
    });
}

void SpectrumView::Layers::drop() {
    for (MeterLayer* layer : {&back, &front, &lit, &peak}) layer->drop();
    glows = {};
}

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent) {
    // Leaves the area around the bezel unfilled, so that what lies behind the view shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QRegion SpectrumView::changed(QSize size, const Plot& from, const Plot& to) {
    const QRect all(QPoint(0, 0), size);
    // Exact comparison works because counts() gives the same doubles for the same size and band
    // count.
    if (from.litCount.size() != to.litCount.size() || from.columnWidth != to.columnWidth ||
        from.segmentHeight != to.segmentHeight)
        return all;
    const QRectF panel = panelOf(QRectF(all));
    // The glow's picture lies on the whole grid, so a column's glow changes
    // with its segments alone, and only around those that went on or off or
    // became a peak or stopped being one. It reaches its pad beyond them,
    // and may land a pixel further on a scaled screen.
    const double reach = std::ceil(2 * kGlow) + 2;
    QRegion out;
    for (size_t i = 0; i < to.litCount.size(); ++i) {
        // The segments that switched are those from the smaller count up to the larger one less 1:
        // going from 5 to 8 gives 5 … 7. With equal counts high is low − 1, an empty range.
        int low = std::min(from.litCount[i], to.litCount[i]), high = std::max(from.litCount[i], to.litCount[i]) - 1;
        if (from.peakAt[i] != to.peakAt[i])
            for (const int peak : {from.peakAt[i], to.peakAt[i]})
                if (peak >= 0) {
                    // The range grows to take in the old and the new peak, and with them the
                    // segments between, so one rectangle serves the column.
                    low = std::min(low, peak);
                    high = std::max(high, peak);
                }
        if (high < low) continue;
        const QRectF rows = to.segments(i, low, high - low + 1).translated(panel.topLeft());
        out += QRectF(rows.left() - reach, rows.top() - reach, rows.width() + 2 * reach, rows.height() + 2 * reach)
                   .toAlignedRect() &
               all;
    }
    return out;
}

void SpectrumView::setBands(const std::vector<double>& levels, const std::vector<double>& peaks) {
    levels_ = levels;
    peaks_ = peaks;
    const QRectF panel = panelOf(QRectF(rect()));
    if (!drawable(panel)) {
        update();
        return;
    }
    Plot now = counts(panel.width(), panel.height(), levels_, peaks_);
    // An empty shown_, as at the start and after a resize, gives nothing to compare with, so the
    // whole view is repainted.
    const QRegion dirty = shown_.litCount.empty() && !now.litCount.empty() ? QRegion(rect()) : changed(size(), shown_, now);
    // Replaced after the comparison, which needs the old value. Qt gathers update regions until
    // the next paint event, so comparing with the last request rather than the last painted frame
    // loses no change.
    shown_ = std::move(now);
    if (!dirty.isEmpty()) update(dirty);
}

void SpectrumView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    layers_.paint(p, QRectF(rect()), levels_, peaks_, e->region());
}

// The pictures fit the old size, and clearing shown_ makes the next setBands() repaint everything.
void SpectrumView::resizeEvent(QResizeEvent*) {
    layers_.drop();
    shown_ = {};
}

void SpectrumView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) layers_.drop();
    QWidget::changeEvent(e);
}

}  // namespace quavel
