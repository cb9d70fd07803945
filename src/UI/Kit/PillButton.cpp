/*
 * Draws a push button entirely by its own painting, without the widget style. The size hint
 * measures the font set in the constructor, and painting uses that same font, so the text fits the
 * capsule.
 */
#include "UI/Kit/PillButton.h"

#include <QPainter>

#include <cmath>

#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"

namespace quavel {

namespace {
constexpr double kPadX = 18, kPadY = 9;
}  // namespace

PillButton::PillButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    QFont font = Fonts::mono(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

QColor PillButton::fill() const { return QColor::fromRgbF(1, 1, 1, isDown() ? 0.16f : 0.07f); }

QSize PillButton::sizeHint() const {
    const QFontMetricsF m(font());
    // Rounded up, so a fractional text width is not cut into the padding.
    return {int(std::ceil(m.horizontalAdvance(text()) + 2 * kPadX)), int(std::ceil(m.height() + 2 * kPadY))};
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    p.setPen(QPen(HomeStyle::line(), 1));
    p.setBrush(fill());
    p.drawRoundedRect(r, radius, radius);
    p.setPen(palette().color(QPalette::WindowText));  // the surrounding text colour
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    FocusRing::paint(p, *this, radius);
}

}  // namespace quavel
