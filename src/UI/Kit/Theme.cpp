/*
 * Holds the interface's one appearance flag and resolves light and dark colour pairs against it.
 * setDark() changes the flag and then announces it; the colour functions read it on each call, so
 * whoever stored a colour must fetch it again after the signal. The overloads that take `dark`
 * leave the flag alone.
 */
#include "UI/Kit/Theme.h"

#include <QPalette>

#include "UI/Kit/Fonts.h"

namespace quavel {

namespace Theme {
namespace {
bool gDark = true;
}

bool isDark() { return gDark; }

// Judges a palette by its window colour, whatever the flag says; lightness runs from 0 to 255, so
// 127 is dark and 128 is light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

void setDark(bool dark) {
    // Setting the same appearance again emits nothing, which spares the listeners needless work.
    if (dark == gDark) return;
    // Stored before the signal, because listeners such as RowSelection's fetch their new colours
    // while it is being emitted.
    gDark = dark;
    emit ThemeNotifier::shared().appearanceChanged(dark);
}

QColor qcolor(const Color& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

QColor dyn(const ThemeColor& pair, bool dark) { return qcolor(dark ? pair.dark : pair.light); }
QColor dyn(const ThemeColor& pair) { return dyn(pair, gDark); }

QColor bg() { return dyn(ThemePalette::bg); }
QColor panel() { return dyn(ThemePalette::panel); }
QColor panelHi() { return dyn(ThemePalette::panelHi); }
QColor line() { return dyn(ThemePalette::line); }
QColor text() { return dyn(ThemePalette::text); }
QColor muted() { return dyn(ThemePalette::muted); }
QColor accent() { return dyn(ThemePalette::accent); }
QColor good() { return dyn(ThemePalette::good); }
QColor info() { return dyn(ThemePalette::info); }
QColor warn() { return dyn(ThemePalette::warn); }
QColor bad() { return dyn(ThemePalette::bad); }
QColor dsd() { return dyn(ThemePalette::dsd); }
QColor selection() { return dyn(ThemePalette::selection); }

// The qualifier selects the enclosing namespace's function, which gives a colour pair, and not
// this one.
QColor formatColor(const Track& track) { return dyn(quavel::formatColor(track)); }

QFont mono() { return Fonts::mono(10); }

QFont label() {
    QFont font = Fonts::text(10, QFont::DemiBold);
    font.setStretch(QFont::Condensed);
    return font;
}

// Works from its argument alone, so a palette for either appearance can be built without switching
// to it.
QPalette palette(bool dark) {
    QPalette p;
    const QColor bg = Theme::dyn(ThemePalette::bg, dark), panel = Theme::dyn(ThemePalette::panel, dark),
                 panelHi = Theme::dyn(ThemePalette::panelHi, dark), text = Theme::dyn(ThemePalette::text, dark),
                 muted = Theme::dyn(ThemePalette::muted, dark), accent = Theme::dyn(ThemePalette::accent, dark);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, panel);
    p.setColor(QPalette::AlternateBase, panelHi);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, panelHi);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, panelHi);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Highlight, accent);
    // Text over the accent: nearly black in the dark appearance, white in the light one.
    p.setColor(QPalette::HighlightedText, dark ? QColor(18, 20, 24) : QColor(255, 255, 255));
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::BrightText, Theme::dyn(ThemePalette::bad, dark));
    // Must follow the calls above: setColor() without a group writes all groups and would
    // overwrite these disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

}  // namespace Theme
}  // namespace quavel
