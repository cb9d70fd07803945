#pragma once
// The "appearance" setting applied to the whole application: "light" and
// "dark" fix it; "auto" follows the desktop's colour scheme (the settings
// portal, else the lightness of the desktop's own palette); any other value
// reads as dark. The palette and every Theme colour follow. Main thread.

#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "Platform/DesktopPortal.h"

namespace quavel {

class Settings;

class AppearanceRule : public QObject {
    Q_OBJECT
public:
    // Where "auto" looks: the portal's scheme (nullopt without a portal) and
    // whether the desktop's own palette is dark.
    struct Desktop {
        std::function<std::optional<DesktopPortal::ColorScheme>()> scheme;
        std::function<bool()> paletteIsDark;
    };

    AppearanceRule(Settings& settings, Desktop desktop, QObject* parent = nullptr);
    static Desktop systemDesktop();

    // Applies the stored value now and again whenever it (or, for "auto",
    // the desktop's scheme) changes. Calling it again only re-applies.
    void start();
    // Applies the stored value once.
    void apply();

    // The rule itself: true for the dark appearance.
    static bool darkFor(const std::string& appearance, std::optional<DesktopPortal::ColorScheme> desktop,
                        bool desktopPaletteIsDark);

private:
    Settings& settings_;
    Desktop desktop_;
    bool started_ = false;
};

}  // namespace quavel
