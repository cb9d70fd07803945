/*
 * Draws the badge through one static paint(), shared by the widget and by item delegates, with
 * sizeFor() giving the matching size. Both use badgeFont(), so the measured text is the drawn
 * text.
 */
#include "UI/Kit/FormatBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "UI/Kit/Fonts.h"

namespace quavel {
namespace {
constexpr double kPadX = 6, kPadY = 2, kRadius = 4;
}

FormatBadge::FormatBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FormatBadge::setText(const QString& text) {
    text_ = text;
    // A new text changes the fixed size, so the layout must ask again; a new colour needs only a
    // repaint.
    updateGeometry();
    update();
}

void FormatBadge::setColor(const QColor& color) {
    color_ = color;
    update();
}

QFont FormatBadge::badgeFont() { return Fonts::mono(10, QFont::DemiBold); }

QSize FormatBadge::sizeHint() const { return sizeFor(text_); }

QSize FormatBadge::sizeFor(const QString& text) {
    const QFontMetricsF fm(badgeFont());
    // Rounded up so the text is not squeezed: an advance of 24.1 plus 12 of padding gives 37.
    return QSize(int(std::ceil(fm.horizontalAdvance(text) + 2 * kPadX)), int(std::ceil(fm.height() + 2 * kPadY)));
}

void FormatBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), text_, color_);
}

void FormatBadge::paint(QPainter& p, const QRectF& box, const QString& text, const QColor& color_) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    // Scales the colour's own alpha, so a half-transparent colour gets a fill of 0.065.
    fill.setAlphaF(color_.alphaF() * 0.13f);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    p.fillPath(shape, fill);
    // The outline lies inside the edge.
    QColor stroke = color_;
    stroke.setAlphaF(color_.alphaF() * 0.35f);
    p.setPen(QPen(stroke, 0.5));
    p.setBrush(Qt::NoBrush);
    // Half the 0.5 pen width, taken off the radius too so the corners stay concentric.
    p.drawRoundedRect(box.adjusted(0.25, 0.25, -0.25, -0.25), kRadius - 0.25, kRadius - 0.25);
    p.setFont(badgeFont());
    p.setPen(color_);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

}  // namespace quavel
