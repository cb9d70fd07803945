#pragma once
// The page style kit's palette: the dark content pages (home, album and
// artist pages, drawers, settings) draw with these colours whatever the
// appearance. `grad` and `bar` are the amber → copper → magenta gradient laid
// from the left to the right edge of the rectangle they fill; charts cycle
// through `palette` by index modulo 5. Main thread.
//
// The rest of the kit: Eyebrow (upper-case caption), SectionTitle (caption
// over a large heading), WebCard (the card with the hover glow that page
// sections sit in), PillButton (capsule button), PageText (the cards' duration
// and relative-day texts).

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <array>

namespace quavel::HomeStyle {

QColor bg();       // #0B0A0C page background
QColor card();     // #17141A card fill
QColor line();     // white at 8 %: rules, card and pill outlines
QColor fg();       // #F4EFE9 primary text
QColor muted();    // #A39A93 secondary text, small icons
QColor amber();    // #FFB35C
QColor copper();   // #FF8A3D captions, card glow
QColor magenta();  // #FF2D7A
QColor violet();   // #8B5CF6

// amber, copper, magenta evenly spaced from the middle of `rect`'s left edge
// to the middle of its right edge.
QLinearGradient grad(const QRectF& rect);
// The chart bars' fill: the same stops and direction.
QLinearGradient bar(const QRectF& rect);
// Series colours: amber, copper, magenta, violet, #FF7AA8.
const std::array<QColor, 5>& palette();
// palette()[index mod 5], for any index (negative ones too).
QColor series(long long index);

}  // namespace quavel::HomeStyle
