/*
 * Turns a tone setting into one list of gains per channel and plots both as glowing lines over a
 * labelled grid. The gains are computed in the constructor and again in setTone() when the tone
 * differs, so paint() only maps stored values to points. The view caches the drawing, so a change
 * to what is plotted shows only after update().
 */
#include "UI/Tower/AmberEQCurve.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Engine/DSP/EQResponse.h"
#include "Engine/DSP/TowerToneSection.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerText.h"

namespace quavel {
namespace {
// The filter design and the gain lookup must share this rate, or the curve would shift in
// frequency.
constexpr double kRate = 48000;
}

std::vector<double> AmberEQCurve::curve(const TowerTone& tone, int channel) {
    std::vector<double> gains(kPoints, 0.0);
    if (tone.direct) return gains;
    const auto filters = EQResponse::design(TowerToneSection::bands(tone, channel), kRate);
    if (filters.empty()) return gains;
    for (int i = 0; i < kPoints; ++i) {
        const double g = EQResponse::gainDB(filters, frequencyAt(i), kRate);
        // Clamping alone would let a NaN through into the path, so a gain that isn't finite is
        // plotted as 0 dB.
        gains[i] = std::isfinite(g) ? std::clamp(g, -14.0, 14.0) : 0.0;
    }
    return gains;
}

AmberEQCurve::AmberEQCurve(QSizeF size, QGraphicsItem* parent) : QGraphicsItem(parent), size_(size) {
    setAcceptedMouseButtons(Qt::NoButton);
    setCacheMode(DeviceCoordinateCache);
    curves_ = {curve(tone_, 0), curve(tone_, 1)};
}

void AmberEQCurve::setTone(const TowerTone& tone) {
    if (tone == tone_) return;
    tone_ = tone;
    curves_ = {curve(tone_, 0), curve(tone_, 1)};
    update();
}

QRectF AmberEQCurve::boundingRect() const { return QRectF(QPointF(0, 0), size_); }

void AmberEQCurve::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    p->setRenderHint(QPainter::Antialiasing);
    const double W = size_.width(), H = size_.height();
    const double PW = W - 38, PH = H - 24;
    // The range spans three decades, hence the division by 3: with W = 338, PW is 300 and 200 Hz
    // lands a third across, at 30 + 100 = 130.
    const auto xAt = [&](double f) { return 30 + PW * (std::log10(f) - std::log10(20.0)) / 3; };
    // Maps +14 dB to y = 8 and -14 dB to 8 + PH. With H = 164, PH is 140 and 0 dB lies at 78.
    const auto yAt = [&](double g) { return 8 + PH * (0.5 - std::clamp(g, -14.0, 14.0) / 28); };
    const TowerText::Style grid{7.5, QFont::Normal, TowerText::Face::mono};
    const QColor label = Alu::faded(Alu::amber(), 0.6);

    for (int g : {-12, -6, 0, 6, 12}) {
        const double y = yAt(g);
        p->setPen(QPen(Alu::faded(Alu::amber(), g == 0 ? 0.4 : 0.16), g == 0 ? 1 : 0.6));
        p->drawLine(QPointF(30, y), QPointF(W - 8, y));
        const QString text = g > 0 ? QStringLiteral("+%1").arg(g) : QString::number(g);
        TowerText::draw(*p, QRectF(0, y - 6, 25, 12), Qt::AlignRight | Qt::AlignVCenter, text, grid, label);
    }
    const std::pair<double, const char*> marks[] = {{31.25, "31"}, {62.5, "62"}, {125, "125"}, {250, "250"},
                                                     {500, "500"}, {1000, "1k"}, {2000, "2k"}, {4000, "4k"},
                                                     {8000, "8k"}, {16000, "16k"}};
    for (const auto& [f, text] : marks) {
        const double x = xAt(f);
        p->setPen(QPen(Alu::faded(Alu::amber(), 0.16), 0.6));
        p->drawLine(QPointF(x, 8), QPointF(x, 8 + PH));
        TowerText::drawCentered(*p, {x, H - 7}, QString::fromLatin1(text), grid, label);
    }

    const QColor colors[2] = {Alu::amber(), Alu::rgb(1.0, 0.93, 0.72)};
    const double widths[2] = {1.8, 1.2};
    for (int ch = 0; ch < 2; ++ch) {
        QPainterPath path;
        for (int i = 0; i < kPoints; ++i) {
            const QPointF pt(xAt(frequencyAt(i)), yAt(curves_[ch][i]));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        // The glow is given a filled shape, so the line is first turned into its outline, 3 wide;
        // the pen's black plays no part in that.
        const QPainterPath halo = QPainterPathStroker(QPen(Qt::black, 3)).createStroke(path);
        MeterPaint::glow(*p, halo, Alu::faded(colors[ch], 0.7), 3);
        p->setPen(QPen(colors[ch], widths[ch], Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // With a brush set, drawPath() would also fill the area between the open curve and its
        // implied closing line.
        p->setBrush(Qt::NoBrush);
        p->drawPath(path);
    }
    TowerText::drawCentered(*p, {W - 30, 16}, QStringLiteral("L"), kLegend, colors[0]);
    TowerText::drawCentered(*p, {W - 16, 16}, QStringLiteral("R"), kLegend, colors[1]);
}

QRectF AmberEQCurve::legendRect(QSizeF size) {
    const QSizeF l = TowerText::measure(QStringLiteral("L"), kLegend), r = TowerText::measure(QStringLiteral("R"), kLegend);
    // The offsets 16 and 30 repeat the letter centres at the end of paint(), so both places must
    // change together.
    const double top = 16 - std::max(l.height(), r.height()) / 2;
    return QRectF(QPointF(size.width() - 30 - l.width() / 2, top),
                  QPointF(size.width() - 16 + r.width() / 2, top + std::max(l.height(), r.height())));
}

}  // namespace quavel
