/*
 * Plots the chain's EQ response as a line with a tinted area. setInputs() stores the chain and
 * rate and asks for a repaint; paintEvent() then draws the frame, grid, labels and finally the
 * curve. The grid and the curve go through the same x() and y(), so a change to either scale moves
 * both together.
 */
#include "UI/DSP/EQCurve.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Engine/DSP/EQResponse.h"
#include "UI/DSP/RackLook.h"
#include "UI/Kit/Fonts.h"

namespace quavel {

EQCurve::EQCurve(QWidget* parent) : QWidget(parent) {
    setFixedHeight(130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EQCurve::setInputs(const DSPChain& chain, double sampleRate) {
    // Equal inputs cause no repaint, which matters because the rack passes them again on each
    // refresh.
    if (chain == chain_ && sampleRate == sampleRate_) return;
    chain_ = chain;
    sampleRate_ = sampleRate;
    update();
}

// 20 Hz to 20 kHz spans three decades, hence the division by 3: at w = 300, 200 Hz lands at 100
// and 2 kHz at 200. The frequency must be above zero for the logarithm.
double EQCurve::x(double frequency, double w) { return w * (std::log10(frequency) - std::log10(20.0)) / 3.0; }

double EQCurve::y(double gainDB, double h) {
    const double c = std::clamp(gainDB, -15.0, 15.0);
    // At h = 130, 0 dB gives 65, +15 dB gives 6 and −15 dB gives 124; +20 dB is clamped and also
    // gives 6.
    return h / 2 - (h / 2 - 6) * c / 15;
}

std::vector<QPointF> EQCurve::points(const DSPChain& chain, double sampleRate, double w, double h) {
    const std::vector<double> db = EQResponse::curveDB(chain, sampleRate);
    const std::vector<double>& f = EQResponse::curveFrequencies();
    std::vector<QPointF> out;
    out.reserve(db.size());
    // Pairs the two lists by index, so curveFrequencies() must have an entry for each value of
    // curveDB().
    for (size_t j = 0; j < db.size(); ++j) out.emplace_back(x(f[j], w), y(db[j], h));
    return out;
}

void EQCurve::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, w, h), 8, 8);
    QColor back = RackLook::bg();
    back.setAlphaF(0.6f);
    p.fillPath(frame, back);
    p.setClipPath(frame);

    const QColor line = RackLook::line(), muted = RackLook::muted(), accent = RackLook::accent();
    for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(x(f, w), 0), QPointF(x(f, w), h));
    }
    for (double g : {-12.0, -6.0, 0.0, 6.0, 12.0}) {
        QColor c = line;
        if (g == 0) {
            c = muted;
            c.setAlphaF(0.5f);
        }
        p.setPen(QPen(c, 1));
        p.drawLine(QPointF(0, y(g, h)), QPointF(w, y(g, h)));
    }
    p.setFont(Fonts::mono(9));
    p.setPen(muted);
    auto label = [&](const QString& text, QPointF centre) {
        const QRectF box(centre.x() - 20, centre.y() - 7, 40, 14);
        p.drawText(box, Qt::AlignCenter, text);
    };
    // Frequency labels stand 10 px right of their grid line, so the line does not run through the
    // middle of the text.
    label(QStringLiteral("100"), {x(100, w) + 10, h - 7});
    label(QStringLiteral("1k"), {x(1000, w) + 10, h - 7});
    label(QStringLiteral("10k"), {x(10000, w) + 10, h - 7});
    // The dB labels sit on the inner side of their lines, +12 below and −12 above, which keeps
    // them away from the edges.
    label(QStringLiteral("+12"), {12, y(12, h) + 7});
    label(QStringLiteral("\u221212"), {12, y(-12, h) - 7});

    const std::vector<QPointF> pts = points(chain_, sampleRate_, w, h);
    QPainterPath curve;
    curve.moveTo(pts.front());
    for (size_t i = 1; i < pts.size(); ++i) curve.lineTo(pts[i]);
    QPainterPath fill = curve;
    // Closes the shape along the 0 dB line, so boosts are tinted above it and cuts below it.
    fill.lineTo(w, y(0, h));
    fill.lineTo(0, y(0, h));
    fill.closeSubpath();
    fill.setFillRule(Qt::WindingFill);
    QColor tint = accent;
    tint.setAlphaF(chain_.enabled ? 0.15f : 0.05f);
    p.fillPath(fill, tint);
    p.strokePath(curve, QPen(chain_.enabled ? accent : muted, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace quavel
