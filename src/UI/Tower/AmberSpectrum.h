#pragma once
// The amber segmented bar analyser: one bar of `rows` segments per band, the
// top 18 % drawn hot, a rounding segment above a bar's whole segments, peak
// marks, a faint unlit grid, a soft glow and, with the scale, dB labels at
// the left and frequency marks below. It draws what it is given; the owner
// passes new levels each frame. The item's origin is its top-left corner.

#include <QGraphicsItem>
#include <QImage>
#include <QRegion>

#include <utility>
#include <vector>

#include "UI/Meters/MeterPaint.h"

namespace quavel {

class AmberSpectrum : public QGraphicsItem {
public:
    // (band index, label) of the frequency marks for 31 third-octave bands.
    static const std::vector<std::pair<int, const char*>>& bandMarks();

    struct Segment {
        int band;
        int row;  // 0 at the bottom
        bool operator==(const Segment&) const = default;
    };
    struct Lit {
        std::vector<Segment> normal, hot, peak;
        bool operator==(const Lit&) const = default;
    };
    // Which segments light for the levels and peaks (non-finite values count as 0).
    static Lit classify(const std::vector<double>& levels, const std::vector<double>& peaks, int rows,
                        bool showPeaks);
    // The same into `lit`, whose buffers it reuses.
    static void classify(const std::vector<double>& levels, const std::vector<double>& peaks, int rows,
                         bool showPeaks, Lit& lit);

    struct Geometry {
        double left, bottom, gap, barWidth, pitch, segmentHeight, baseLine, usableHeight;
        int bands, rows;
        QRectF segment(int band, int row) const;
    };
    static Geometry geometry(QSizeF size, int bandCount, int rows, bool showScale);
    // The lit segments of every set by band, as ColumnMask takes them for the glow.
    static std::vector<MeterPaint::ColumnMask::Column> columns(const Geometry& g, const Lit& lit);
    // Where the label of a scale value (0, −20, −40, −60) is centred vertically.
    static double scaleLabelY(const Geometry& g, int value);

    AmberSpectrum(QSizeF size, int rows, bool showPeaks, bool showScale, QGraphicsItem* parent = nullptr);

    // Repaints only when a segment lights or goes out, and only its band where it can.
    void setLevels(const std::vector<double>& levels, const std::vector<double>& peaks);
    // Where the picture of `to` differs from that of `from` (item units): the
    // bands whose segments changed, with their glow.
    static QRegion changed(const Geometry& g, const Lit& from, const Lit& to);
    void setShowPeaks(bool on);
    // Pixels of glow computed over every frame so far (for tests).
    qint64 glowPixelsMade() const { return glows_.made; }
    // Off, each lit segment is filled on its own at every paint rather than
    // copied from the kept picture of the lit bars (to compare the two, in
    // tests); on by default.
    void setKeepsLitBars(bool on) { keepsLit_ = on; }
    // Segments filled on their own over every paint so far (for tests).
    qint64 segmentsFilled() const { return filled_; }

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QSizeF size_;
    int rows_;
    bool showPeaks_;
    bool showScale_;
    std::vector<double> levels_, peaks_;
    Lit shown_;  // the segments of the last repaint asked for
    Lit next_;   // a frame's segments before they are compared with shown_
    std::vector<QRectF> parts_;  // what of the item a frame repaints
    QImage grid_;  // the unlit segments and the labels, for the current band count
    QImage lit_;   // every segment lit, hot from the hot row up, at the grid's size
    // Of the lit segments: each band's run of rows from the bottom as the
    // picture of the lit bars holds them, and the rest, filled on their own.
    struct Bars {
        std::vector<int> runs;
        Lit rest;
    };
    static Bars bars(const Lit& lit, int bands, int rows);
    Bars bars_;
    bool barsStale_ = true;
    bool keepsLit_ = true;
    bool litSmooth_ = false;  // whether the lit bars' picture was filled antialiased
    qint64 filled_ = 0;
    MeterPaint::ColumnMask::Kept glows_;
    int gridBands_ = -1;
    double gridRatio_ = 0;
};

}  // namespace quavel
