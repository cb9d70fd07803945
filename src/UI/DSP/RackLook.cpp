/*
 * Reads the rack's colours from the theme palette with the dark flag fixed to true, names a symbol
 * for each module kind, and converts formatted or translated std::string results to QString.
 */
#include "UI/DSP/RackLook.h"

#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Records/ThemePalette.h"
#include "UI/Kit/Theme.h"

namespace quavel::RackLook {

QColor bg() { return Theme::dyn(ThemePalette::bg, true); }
QColor panelHi() { return Theme::dyn(ThemePalette::panelHi, true); }
QColor line() { return Theme::dyn(ThemePalette::line, true); }
QColor text() { return Theme::dyn(ThemePalette::text, true); }
QColor muted() { return Theme::dyn(ThemePalette::muted, true); }
QColor accent() { return Theme::dyn(ThemePalette::accent, true); }
// A fixed colour outside the palette, so changing the theme leaves it as it is.
QColor orange() { return QColor(255, 149, 0); }

std::string_view kindSymbol(DSPKind kind) {
    switch (kind) {
    case DSPKind::preamp: return "dial.medium";
    case DSPKind::eq: return "slider.vertical.3";
    case DSPKind::balance: return "arrow.left.and.right";
    case DSPKind::crossfeed: return "headphones";
    case DSPKind::polarity: return "plusminus";
    case DSPKind::mono: return "circle.circle";
    case DSPKind::convolution: return "waveform.path";
    }
    // Reached only by a value outside the kinds listed above; the caller then gets an empty name.
    return {};
}

// The value goes in as a list of one, so the format should use a single number.
QString number(const char* format, double value) { return QString::fromStdString(FormatText::numbers(format, {value})); }

QString loc(const char* key, const std::vector<std::string>& args) {
    return QString::fromStdString(Loc::translate(key, args));
}

}  // namespace quavel::RackLook
