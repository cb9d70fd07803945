/*
 * Colours a symbol by drawing it in white and painting a gradient over its pixels; the icon holds
 * one such picture for each of two pixel ratios.
 */
#include "UI/Kit/GradientSymbol.h"

#include <QPainter>

#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

QPixmap gradientSymbol(std::string_view symbol, int pixelSize, double devicePixelRatio) {
    QPixmap pixmap = Symbols::pixmap(symbol, pixelSize, Qt::white, devicePixelRatio);
    QPainter p(&pixmap);
    // SourceIn scales the gradient by the alpha already there, so the symbol's soft edges survive
    // and the empty parts stay empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, pixelSize, pixelSize), HomeStyle::grad(QRectF(0, 0, pixelSize, pixelSize)));
    return pixmap;
}

QIcon gradientSymbolIcon(std::string_view symbol, int pixelSize) {
    QIcon icon;
    icon.addPixmap(gradientSymbol(symbol, pixelSize, 1.0));
    icon.addPixmap(gradientSymbol(symbol, pixelSize, 2.0));
    return icon;
}

}  // namespace quavel
