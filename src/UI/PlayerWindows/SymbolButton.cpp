/*
 * Draws a square button from stored state: the setters save a symbol, colour or disc and ask for a
 * repaint, and paintEvent derives the disabled and pressed looks from the base colour each time.
 */
#include "UI/PlayerWindows/SymbolButton.h"

#include <QPainter>

#include "UI/Kit/Symbols.h"

namespace quavel {

SymbolButton::SymbolButton(std::string symbol, int symbolSize, const QColor& color, int side, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize), color_(color), side_(side) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolButton::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void SymbolButton::setDisc(const QColor& color) {
    disc_ = color;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (disc_.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc_);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QColor c = color_;
    // Disabled wins over pressed. The factor scales the colour's own alpha, so 0.5 becomes 0.175.
    if (!isEnabled()) c.setAlphaF(c.alphaF() * 0.35);
    else if (isDown()) c = c.darker(130);
    // Integer halves: a 17-pixel glyph in a 32-pixel square starts at 7, with 8 pixels left after
    // it.
    const QRect glyph((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_, symbolSize_);
    p.drawPixmap(glyph, Symbols::pixmap(symbol_, symbolSize_, c, devicePixelRatioF()));
}

}  // namespace quavel
