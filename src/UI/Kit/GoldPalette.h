#pragma once
// The player windows' fixed look, whatever the appearance: graphite surfaces
// and greys (`Graphite`) with brushed-gold accents (`Gold`). The full player,
// the mini player, the now-playing window and the tower draw with these; the
// now-playing bar and the pages follow the theme instead. Main thread.

#include <QColor>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QRectF>

namespace quavel {

namespace Gold {
QColor base();   // #D6AB5C, also the windows' tint
QColor light();  // #FADB94
QColor dark();   // #8C6629
QColor text();   // #DEB86E, gold lettering
// dark → base → light across `rect` from its left to its right edge (slider fills).
QLinearGradient fill(const QRectF& rect);
// light → base → dark from the top to the bottom of `rect` (rings, bezels).
QLinearGradient ring(const QRectF& rect);
// The knob's lit sphere: light → base → dark around the point (0.35, 0.3) of
// `rect`, reaching `rect`'s width × 0.7.
QRadialGradient knob(const QRectF& rect);
}  // namespace Gold

namespace Graphite {
QColor bg();       // #16181B window background
QColor side();     // #131518 side columns
QColor panel();    // #1D2024 panels
QColor panelHi();  // #26292E raised panels
QColor line();     // white at 7 %, rules
QColor text();     // grey 0.93
QColor sub();      // grey 0.66, secondary text
QColor dim();      // grey 0.48, tertiary text
QColor green();    // #4DD973, the bit-perfect lamp
}  // namespace Graphite

}  // namespace quavel
