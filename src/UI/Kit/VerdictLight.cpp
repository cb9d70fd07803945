#include "UI/Kit/VerdictLight.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"

namespace quavel {

namespace {
constexpr double kLamp = 9;
constexpr double kGlow = 4;
constexpr double kSpacing = 8;
QFont wordFont() { return Fonts::text(15); }
}  // namespace

VerdictLight::VerdictLight(Verdict verdict, QWidget* parent) : QWidget(parent), verdict_(verdict) {}

std::pair<QString, QColor> VerdictLight::style(Verdict verdict) {
    auto loc = [](const char* key) { return QString::fromStdString(Loc::translate(key)); };
    switch (verdict) {
        case Verdict::bitPerfect: return {QStringLiteral("Bit-Perfect"), Graphite::green()};
        case Verdict::transparent: return {loc("Transparente"), QColor::fromRgbF(0.4f, 0.7f, 1.0f)};
        case Verdict::processed: return {loc("Procesado"), QColor::fromRgbF(1.0f, 0.7f, 0.25f)};
        case Verdict::idle: break;
    }
    return {loc("En reposo"), Graphite::dim()};
}

void VerdictLight::setVerdict(Verdict verdict) {
    if (verdict == verdict_) return;
    verdict_ = verdict;
    updateGeometry();
    update();
}

QSize VerdictLight::sizeHint() const {
    const QFontMetricsF m(wordFont());
    const double w = 2 * kGlow + kLamp + kSpacing + m.horizontalAdvance(style(verdict_).first);
    return {int(std::ceil(w)), int(std::ceil(std::max(m.height(), kLamp + 2 * kGlow)))};
}

void VerdictLight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto [word, colour] = style(verdict_);
    const QPointF c(kGlow + kLamp / 2, height() / 2.0);
    QRadialGradient glow(c, kLamp / 2 + kGlow);
    QColor halo = colour;
    halo.setAlphaF(0.8f);
    glow.setColorAt(kLamp / 2 / (kLamp / 2 + kGlow), halo);
    halo.setAlphaF(0);
    glow.setColorAt(1, halo);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, kLamp / 2 + kGlow, kLamp / 2 + kGlow);
    p.setBrush(colour);
    p.drawEllipse(c, kLamp / 2, kLamp / 2);
    p.setFont(wordFont());
    p.setPen(Graphite::text());
    const double x = 2 * kGlow + kLamp + kSpacing;
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, word);
}

}  // namespace quavel
