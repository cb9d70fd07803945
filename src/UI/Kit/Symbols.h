#pragma once
// The interface names its symbols by the names the design uses ("play.fill",
// "heart", "opticaldisc"); this one map turns them into glyphs of the Material
// icons font. Main thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace quavel::Symbols {

// The Material icon (its ligature name) for a symbol name; "" for a name the map lacks.
std::string_view materialName(std::string_view symbol);

// The symbol drawn in `color`, `pixelSize` logical pixels square, for the
// given device pixel ratio. An unknown name or a missing icons font gives a
// transparent pixmap of that size.
QPixmap pixmap(std::string_view symbol, int pixelSize, const QColor& color, double devicePixelRatio = 1.0);

// An icon of the symbol for buttons and actions (normal and disabled colours).
QIcon icon(std::string_view symbol, const QColor& color, int pixelSize = 16);

}  // namespace quavel::Symbols
