/*
 * Turns the appearance setting into a light or dark theme for the whole program. start connects
 * the setting and the desktop's signal to apply, which asks darkFor and hands the answer to Theme
 * and the application palette. The desktop is reached through two functions, so darkFor itself
 * depends on its arguments alone.
 */
#include "App/AppearanceRule.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include "Records/QualityTier.h"
#include "Platform/Settings.h"
#include "UI/Kit/AppearanceKeys.h"
#include "UI/Kit/Theme.h"

namespace quavel {

AppearanceRule::AppearanceRule(Settings& settings, Desktop desktop, QObject* parent)
    : QObject(parent), settings_(settings), desktop_(std::move(desktop)) {}

AppearanceRule::Desktop AppearanceRule::systemDesktop() {
    // The style's own palette, read before ours replaces it, is the desktop's.
    static const bool paletteDark = [] {
        const QPalette standard = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
        return standard.color(QPalette::Window).lightnessF() < 0.5;
    }();
    return {[] { return DesktopPortal::shared().colorScheme(); }, [] { return paletteDark; }};
}

bool AppearanceRule::darkFor(const std::string& appearance, std::optional<DesktopPortal::ColorScheme> desktop,
                             bool desktopPaletteIsDark) {
    // Only "light" and "auto" are told apart, so any other value gives dark. In "auto" the
    // portal's answer wins, and the palette counts only when there is none.
    if (appearance == "light") return false;
    if (appearance != "auto") return true;
    if (!desktop) return desktopPaletteIsDark;
    return *desktop == DesktopPortal::ColorScheme::dark;
}

void AppearanceRule::apply() {
    const std::string value = AppearanceKeys::appearance.read(settings_);
    const bool autoMode = value == "auto";
    // The desktop is asked only in "auto". A missing function counts as no answer or a light
    // palette, so with neither the result is light.
    const bool dark = darkFor(value, autoMode && desktop_.scheme ? desktop_.scheme() : std::nullopt,
                              autoMode && desktop_.paletteIsDark ? desktop_.paletteIsDark() : false);
    // Set before the palette and the repaints, so that what they draw from Theme is already the
    // new one.
    Theme::setDark(dark);
    QApplication::setPalette(Theme::palette(dark));
    for (QWidget* w : QApplication::topLevelWidgets()) w->update();
}

void AppearanceRule::start() {
    // A repeated start applies again but does not connect twice.
    if (!started_) {
        started_ = true;
        connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
            if (AppearanceKeys::appearance.is(key)) apply();
        });
        connect(&DesktopPortal::shared(), &DesktopPortal::colorSchemeChanged, this, [this] {
            // With a fixed appearance, a change of the desktop's scheme has no effect.
            if (AppearanceKeys::appearance.stored(settings_) == "auto") apply();
        });
    }
    apply();
}

}  // namespace quavel
