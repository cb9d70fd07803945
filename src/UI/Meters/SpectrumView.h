#pragma once
// The spectrum analyser's display: one phosphor-green LED column of 20
// segments per band over a dim grid, a brighter peak segment per column,
// scan lines, a decibel scale and frequency labels, in a dark glass panel
// with a title and a bezel. It keeps no state: the host passes levels and
// peaks (0 … 1) on every change. Main thread.

#include <QPainterPath>
#include <QWidget>

#include <vector>

#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/MeterPaint.h"

class QPainter;

namespace quavel {

class SpectrumView : public QWidget {
    Q_OBJECT
public:
    // The segments of a canvas Wc × Hc for the given bands.
    struct Plot {
        QPainterPath grid, lit, peak;
        double columnWidth = 0;
        double segmentHeight = 0;
        double bottom = 0;
        std::vector<int> litCount;  // per column, lit from the bottom
        std::vector<int> peakAt;    // per column, the peak's segment or −1
        // The segments first … first + count − 1 of a column, with the gaps between them.
        QRectF segments(size_t column, int first, int count) const;
        // The lit segments, or the peaks, as ColumnMask takes them.
        std::vector<MeterPaint::ColumnMask::Column> columns(bool peaks) const;
    };
    static Plot plot(double Wc, double Hc, const std::vector<double>& levels, const std::vector<double>& peaks,
                     bool withGrid = true);
    // plot() without its paths: what a frame needs.
    static Plot counts(double Wc, double Hc, const std::vector<double>& levels, const std::vector<double>& peaks);

    // Draws panel, bezel and display into `bounds`.
    static void paint(QPainter& p, const QRectF& bounds, const std::vector<double>& levels,
                      const std::vector<double>& peaks);

    // Paints as paint() does, keeping the panel with its grid and the
    // scales and glass over the bars as pictures; a frame draws the bars.
    // With `dirty` (the painter's units) it draws only what lies there.
    struct Layers {
        MeterLayer back, front, lit, peak;
        MeterPaint::ColumnMask::Kept glows;
        void paint(QPainter& p, const QRectF& bounds, const std::vector<double>& levels,
                   const std::vector<double>& peaks, const QRegion& dirty = {});
        void drop();
    };

    explicit SpectrumView(QWidget* parent = nullptr);

    // Repaints only when a column's lit segments or peak changed, and only there.
    void setBands(const std::vector<double>& levels, const std::vector<double>& peaks);
    // Where a view of `size` showing `to` differs from one showing `from`:
    // the columns that changed with their glow, or the whole view where the
    // band count or the segments' size changed.
    static QRegion changed(QSize size, const Plot& from, const Plot& to);

    QSize sizeHint() const override { return {330, 172}; }
    QSize minimumSizeHint() const override { return {200, 100}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    std::vector<double> levels_, peaks_;
    Plot shown_;  // what the last repaint asked for shows
    Layers layers_;
};

}  // namespace quavel
