/*
 * Measures and paints a framed stack of text lines. sizeHint() and paintEvent() use the same font,
 * top padding and gap of 1 between lines, so a change to one must be made in the other or the text
 * no longer fits its frame.
 */
#include "UI/Kit/GoldTag.h"

#include <QPainter>

#include <cmath>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"

namespace quavel {

GoldTag::GoldTag(QStringList lines, double size, QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)), size_(size) {}

void GoldTag::setLines(QStringList lines) {
    if (lines == lines_) return;
    lines_ = std::move(lines);
    updateGeometry();
    update();
}

QFont GoldTag::tagFont() const { return Fonts::text(size_, QFont::DemiBold); }

QSize GoldTag::sizeHint() const {
    const QFontMetricsF m(tagFont());
    double w = 0;
    for (const QString& line : lines_) w = std::max(w, m.horizontalAdvance(line));
    // Two lines of height 15 give 31. Without lines the gap count would be −1, so it is held at 0
    // and the padding alone remains.
    const double h = lines_.size() * m.height() + std::max<qsizetype>(lines_.size() - 1, 0);
    return {int(std::ceil(w + 2 * size_ * 0.8)), int(std::ceil(h + 2 * size_ * 0.45))};
}

void GoldTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor frame = Gold::base();
    frame.setAlphaF(0.85f);
    p.setPen(QPen(frame, 1.2));
    // Inset by half the 1.2 pen, so the stroke's outer edge meets the widget's border instead of
    // being cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
    p.setFont(tagFont());
    p.setPen(Gold::text());
    const QFontMetricsF m(tagFont());
    double y = size_ * 0.45;
    for (const QString& line : lines_) {
        p.drawText(QRectF(0, y, width(), m.height()), Qt::AlignCenter, line);
        y += m.height() + 1;
    }
}

}  // namespace quavel
