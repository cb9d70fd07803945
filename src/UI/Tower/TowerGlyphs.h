#pragma once
// The symbols printed on the tower's keys, drawn as paths so they stay sharp
// at every scale: power, play, pause, stop, eject, record, previous and next
// track, rewind and fast forward, and the chevrons.

#include <QPainterPath>

#include <string_view>

namespace quavel::TowerGlyphs {

// The glyph for a symbol name in a square of side `size` centred on the
// origin; an unknown name gives a small filled circle.
QPainterPath path(std::string_view symbol, double size);
// Whether the glyph is stroked (an outline) rather than filled.
bool stroked(std::string_view symbol);

}  // namespace quavel::TowerGlyphs
