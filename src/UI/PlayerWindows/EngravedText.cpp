/*
 * Draws text and symbols as shapes filled with a vertical gradient. On each paint the widget turns
 * its text into an outline and lays the shadow down before the gradient, while sizeHint() measures
 * the same font so that the fixed-size widget fits the drawing. shadedSymbol() reaches the same
 * look by recolouring a rendered symbol.
 */
#include "UI/PlayerWindows/EngravedText.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "UI/Kit/Symbols.h"

namespace quavel {

EngravedText::EngravedText(const QString& text, const QFont& font, QGradientStops stops, std::optional<Shadow> shadow,
                           QWidget* parent)
    : QWidget(parent), text_(text), font_(font), stops_(std::move(stops)), shadow_(std::move(shadow)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Drawn as a filled outline: the text reaches assistive tools by name.
    setAccessibleName(text_);
}

QFont EngravedText::serif(double pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(int(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

// The 2 extra pixels of width leave one on each side, matching the path's start at x = 1. The
// shadow adds height only: an offset of 1.5 down asks for 2 more pixels.
QSize EngravedText::sizeHint() const {
    const QFontMetricsF fm(font_);
    const double extra = shadow_ ? std::ceil(std::abs(shadow_->offset.y())) : 0;
    return {int(std::ceil(fm.horizontalAdvance(text_))) + 2, int(std::ceil(fm.height() + extra))};
}

void EngravedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF fm(font_);
    QPainterPath path;
    path.addText(QPointF(1, fm.ascent()), font_, text_);
    if (shadow_) p.fillPath(path.translated(shadow_->offset), shadow_->color);
    const QRectF box(0, 0, width(), fm.height());
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setStops(stops_);
    p.fillPath(path, fill);
}

QPixmap shadedSymbol(std::string_view symbol, int pixelSize, const QColor& top, const QColor& bottom, double dpr) {
    QPixmap out = Symbols::pixmap(symbol, pixelSize, Qt::white, dpr);
    QPainter p(&out);
    // SourceIn keeps the symbol's alpha and takes the colour from the gradient, so the white
    // serves only as a mask.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient fill(0, 0, 0, pixelSize);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, pixelSize, pixelSize), fill);
    return out;
}

}  // namespace quavel
