#pragma once
// A symbol filled with the page kit's amber → copper → magenta gradient
// instead of one colour, for toggles that are on (shuffle, repeat). Main thread.

#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace quavel {

QPixmap gradientSymbol(std::string_view symbol, int pixelSize, double devicePixelRatio = 1.0);
QIcon gradientSymbolIcon(std::string_view symbol, int pixelSize);

}  // namespace quavel
