/*
 * Sizes and paints a capsule around one translated word. The word and colour both come from
 * style(), which sizeHint() reaches through word() and paintEvent() calls directly, so the
 * measured text and the drawn text agree.
 */
#include "UI/PlayerWindows/VerdictChip.h"

#include <QPainter>
#include <QPainterPath>

#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

QFont chipFont() { return Fonts::text(12, QFont::DemiBold); }

}  // namespace

VerdictChip::VerdictChip(Verdict verdict, QWidget* parent) : QWidget(parent), verdict_(verdict) {
    // Fixed makes a layout keep to sizeHint(), so the width follows the word only through the
    // updateGeometry() in setVerdict().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::pair<QString, QColor> VerdictChip::style(Verdict verdict) {
    auto say = [](const char* key) { return QString::fromStdString(Loc::translate(key)); };
    switch (verdict) {
        case Verdict::bitPerfect: return {QStringLiteral("Bit-perfect"), Theme::good()};
        case Verdict::transparent: return {say("Transparente"), Theme::info()};
        case Verdict::processed: return {say("Procesado"), Theme::warn()};
        case Verdict::idle: break;
    }
    // Idle leaves the switch to end here, as would a value that no case names.
    return {say("En reposo"), Theme::muted()};
}

void VerdictChip::setVerdict(Verdict verdict) {
    if (verdict == verdict_) return;
    verdict_ = verdict;
    updateGeometry();
    update();
}

QSize VerdictChip::sizeHint() const {
    const QFontMetrics fm(chipFont());
    // Totals for both sides: 10 pixels left and right of the word, 5 above and below.
    return {fm.horizontalAdvance(word()) + 20, fm.height() + 10};
}

void VerdictChip::paintEvent(QPaintEvent*) {
    const auto [text, color] = style(verdict_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.6 pen, which straddles the path, so the outline stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    const double radius = r.height() / 2;
    QColor fill = color;
    fill.setAlphaF(0.14);
    QColor edge = color;
    edge.setAlphaF(0.4);
    p.setBrush(fill);
    p.setPen(QPen(edge, 0.6));
    p.drawRoundedRect(r, radius, radius);
    p.setPen(color);
    p.setFont(chipFont());
    p.drawText(rect(), Qt::AlignCenter, text);
}

}  // namespace quavel
