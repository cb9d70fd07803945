#include "UI/Kit/Theme.h"

#include "UI/Kit/Fonts.h"

namespace quavel {

namespace Theme {
namespace {
bool gDark = true;
}

bool isDark() { return gDark; }

void setDark(bool dark) {
    if (dark == gDark) return;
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

QColor formatColor(const Track& track) { return dyn(quavel::formatColor(track)); }

QFont mono() { return Fonts::mono(10); }

QFont label() {
    QFont font = Fonts::text(10, QFont::DemiBold);
    font.setStretch(QFont::Condensed);
    return font;
}

}  // namespace Theme
}  // namespace quavel
