#pragma once
// The interface names its symbols by the names the design uses ("play.fill",
// "heart", "opticaldisc"); this one map turns them into glyphs of the Material
// icons font. Main thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

#include "Records/ThemePalette.h"

namespace quavel::Symbols {

// The Material icon (its ligature name) for a symbol name; "" for a name the map lacks.
std::string_view materialName(std::string_view symbol);

// The symbol drawn in `color`, `pixelSize` logical pixels square, for the
// given device pixel ratio. An unknown name or a missing icons font gives a
// transparent pixmap of that size.
QPixmap pixmap(std::string_view symbol, int pixelSize, const QColor& color, double devicePixelRatio = 1.0);

// An icon of the symbol for buttons and actions (normal and disabled colours).
QIcon icon(std::string_view symbol, const QColor& color, int pixelSize = 16);

// An icon of the symbol in the pair's colour for the appearance in use each
// time it is drawn: it follows a change of appearance without being set
// again. Disabled, it is drawn faded.
QIcon icon(std::string_view symbol, const ThemeColor& color, int pixelSize = 16);
// The same for a row of a list: on the selected row, over the highlight, the
// symbol takes the application palette's highlighted-text colour.
QIcon rowIcon(std::string_view symbol, const ThemeColor& color, int pixelSize = 16);

}  // namespace quavel::Symbols
