#pragma once
// The palette as Qt colours, resolved for the appearance the application
// currently draws in, and the shared fonts. Widgets read these while painting,
// so a change of appearance recolours them on their next paint. Main thread.

#include <QColor>
#include <QFont>
#include <QPalette>

#include "Records/QualityTier.h"
#include "Records/Track.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel {

namespace Theme {

// True while the application draws the dark column of the palette (the start state).
bool isDark();
// Switches the column; emits ThemeNotifier::appearanceChanged when it changes.
void setDark(bool dark);
// Whether a widget palette is of the dark look (its window is dark). A part
// that sits in a view of its own look draws by its palette's.
bool isDark(const QPalette& palette);

QColor qcolor(const Color& color);
// The pair's value for the current appearance (or the one given).
QColor dyn(const ThemeColor& pair);
QColor dyn(const ThemeColor& pair, bool dark);

QColor bg();
QColor panel();
QColor panelHi();
QColor line();
QColor text();
QColor muted();
QColor accent();
QColor good();
QColor info();
QColor warn();
QColor bad();
QColor dsd();
QColor selection();

// The tint of a track's format text.
QColor formatColor(const Track& track);

// The widget palette of one appearance: window, fields, buttons, texts,
// selection and tooltips in the theme's colours.
QPalette palette(bool dark);

// The caption-sized monospaced font.
QFont mono();
// Captions over sections: 10 pt, semibold, condensed.
QFont label();

}  // namespace Theme
}  // namespace quavel
