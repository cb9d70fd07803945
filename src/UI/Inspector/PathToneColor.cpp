/*
 * Turns a signal-path tone into a colour: eight tones are read from the theme's palette, while
 * amber and homeMuted come from the home style.
 */
#include "UI/Inspector/PathToneColor.h"

#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Theme.h"

namespace quavel {

QColor pathToneColor(PathTone tone) {
    switch (tone) {
        case PathTone::muted: return Theme::dyn(ThemePalette::muted, true);
        case PathTone::text: return Theme::dyn(ThemePalette::text, true);
        case PathTone::accent: return Theme::dyn(ThemePalette::accent, true);
        case PathTone::dsd: return Theme::dyn(ThemePalette::dsd, true);
        case PathTone::info: return Theme::dyn(ThemePalette::info, true);
        case PathTone::good: return Theme::dyn(ThemePalette::good, true);
        case PathTone::warn: return Theme::dyn(ThemePalette::warn, true);
        case PathTone::bad: return Theme::dyn(ThemePalette::bad, true);
        case PathTone::amber: return HomeStyle::amber();
        case PathTone::homeMuted: return HomeStyle::muted();
    }
    // The switch has no default, so a value outside the listed tones falls through to here and
    // gets the home style's muted colour.
    return HomeStyle::muted();
}

}  // namespace quavel
