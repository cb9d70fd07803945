#pragma once
// What the library pages read and call: the library, the player, the menus'
// targets, the settings, the cover store and the way to open a page.

#include <QString>

#include <functional>

#include "UI/Pages/TrackActions.h"
#include "UI/Shell/NavValue.h"
#include "UI/Shell/OnboardingView.h"

class QWidget;

namespace quavel {

class AppNav;
class ArtworkStore;
class Library;
class Settings;

struct PageContext {
    Library* library = nullptr;   // required
    Player* player = nullptr;     // required
    TrackActionTargets actions;   // its player is `player`
    Settings* settings = nullptr; // Settings::shared()
    ArtworkStore* artwork = nullptr;  // ArtworkStore::shared()
    AppNav* nav = nullptr;            // AppNav::shared(): where pages ask for a section
    // Opens a page (an album, an artist); empty: nothing opens.
    std::function<void(NavValue)> navigate;
    // Asks for folders to add; nothing when cancelled.
    OnboardingView::ChooseFolders chooseFolders;

    TrackActionTargets targets() const {
        TrackActionTargets t = actions;
        t.player = player;
        return t;
    }
};

}  // namespace quavel
