#include "UI/Meters/SpectrumView.h"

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

QColor faded(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Levels from outside are held to 0 … 1; NaN counts as 0.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

constexpr double kLeft = 26, kRight = 10, kTop = 20, kBottom = 18;

}  // namespace

SpectrumView::Plot SpectrumView::plot(double Wc, double Hc, const std::vector<double>& levels,
                                      const std::vector<double>& peaks) {
    Plot out;
    const double W = Wc - kLeft - kRight, H = Hc - kTop - kBottom, B = H + kTop;
    const size_t c = levels.size();
    if (c == 0) return out;
    const double cw = (W - double(c - 1) * 2) / double(c);
    const double sh = (H - 38) / 20;
    out.columnWidth = cw;
    out.segmentHeight = sh;
    if (cw <= 0 || sh <= 0) return out;
    auto segment = [&](size_t i, int j) {
        return QRectF(kLeft + double(i) * (cw + 2), B - (j + 1) * sh - 2 * j, cw, sh);
    };
    for (size_t i = 0; i < c; ++i) {
        for (int j = 0; j < 20; ++j) out.grid.addRect(segment(i, j));
        const double v = unit(levels[i]) * 20;
        const int m = int(v);
        for (int j = 0; j < std::min(m, 20); ++j) out.lit.addRect(segment(i, j));
        if (m < 20 && v - m > 0.35) out.lit.addRect(segment(i, m));
        const double q = i < peaks.size() ? unit(peaks[i]) : 0.0;
        const int u = int(std::floor(q * 20));
        if (q > 0.04 && u >= m && u <= 19) out.peak.addRect(segment(i, u));
    }
    return out;
}

void SpectrumView::paint(QPainter& p, const QRectF& bounds, const std::vector<double>& levels,
                         const std::vector<double>& peaks) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    MeterPaint::bezel(p, bounds);
    const QRectF panel = bounds.adjusted(6, 6, -6, -6);
    if (panel.width() <= 0 || panel.height() <= 0) {
        p.restore();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(panel, 6, 6);
    QLinearGradient back(panel.topLeft(), panel.bottomLeft());
    back.setColorAt(0, QColor::fromRgbF(0.03f, 0.05f, 0.055f));
    back.setColorAt(1, QColor::fromRgbF(0.01f, 0.015f, 0.02f));
    p.fillPath(shape, back);

    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    p.translate(panel.topLeft());
    const double Wc = panel.width(), Hc = panel.height();
    const double W = Wc - kLeft - kRight, H = Hc - kTop - kBottom, B = H + kTop;
    const Plot pl = plot(Wc, Hc, levels, peaks);
    if (!pl.grid.isEmpty()) p.fillPath(pl.grid, faded(phosphor(), 0.075));
    MeterPaint::glow(p, pl.lit, faded(phosphor(), 0.55), 6);
    MeterPaint::glow(p, pl.peak, faded(phosphor(), 0.45), 6);
    MeterPaint::glow(p, pl.lit, faded(phosphor(), 0.9), 1.6);
    p.fillPath(pl.lit, phosphor());
    p.fillPath(pl.peak, phosphorCore());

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
        const double y = std::clamp(kTop + H * (-d / 60.0), 23.0, std::max(23.0, B - 3));
        const QString text = d == 0 ? QStringLiteral("0") : QStringLiteral("\u2212%1").arg(-d);
        p.drawText(QRectF(0, y - 6, 21, 12), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    static const std::pair<size_t, const char*> labels[] = {{0, "20"},  {5, "63"},  {11, "250"},
                                                            {17, "1k"}, {23, "4k"}, {29, "16k"}};
    for (const auto& [column, text] : labels) {
        if (column >= levels.size()) continue;
        const double x = kLeft + double(column) * (pl.columnWidth + 2) + pl.columnWidth / 2;
        p.drawText(QRectF(x - 20, Hc - 16, 40, 12), Qt::AlignCenter, QString::fromLatin1(text));
    }
    p.restore();

    // Glass glare and rim.
    QLinearGradient glare(panel.topLeft(), panel.bottomRight());
    glare.setColorAt(0, QColor(255, 255, 255, 26));
    glare.setColorAt(0.42, QColor(255, 255, 255, 5));
    glare.setColorAt(0.43, QColor(255, 255, 255, 0));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, glare);
    QLinearGradient rim(panel.topLeft(), panel.bottomLeft());
    rim.setColorAt(0, QColor(0, 0, 0, 230));
    rim.setColorAt(1, QColor(255, 255, 255, 26));
    QPainterPath inner;
    inner.addRoundedRect(panel.adjusted(0.75, 0.75, -0.75, -0.75), 5.25, 5.25);
    p.strokePath(inner, QPen(QBrush(rim), 1.5));

    QFont title = Fonts::mono(7, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(title);
    const QString first = QStringLiteral("SPECTRUM ANALYZER");
    const double firstWidth = QFontMetricsF(title).horizontalAdvance(first);
    const QRectF row(panel.left() + 10, panel.top() + 6, panel.width(), 9);
    p.setPen(faded(phosphor(), 0.5));
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, first);
    p.setPen(faded(phosphor(), 0.35));
    p.drawText(row.translated(firstWidth + 6, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("1/3 OCT"));
    p.restore();
}

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SpectrumView::setBands(const std::vector<double>& levels, const std::vector<double>& peaks) {
    levels_ = levels;
    peaks_ = peaks;
    update();
}

void SpectrumView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), levels_, peaks_);
}

}  // namespace quavel
