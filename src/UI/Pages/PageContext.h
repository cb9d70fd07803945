#pragma once
// What the library pages read and call: the library, the player, the menus'
// targets, the settings, the cover store and the way to open a page.

#include <QString>

#include <functional>
#include <string>

#include "UI/Pages/TrackActions.h"
#include "UI/Shell/NavValue.h"
#include "UI/Shell/OnboardingView.h"

class QWidget;

namespace quavel {

class AppNav;
class ArtistPortraits;
class Clock;
class ArtworkStore;
class CreditIndex;
class Library;
class MusicInfoService;
class NotesStore;
class PlayStats;
class Settings;

// The album's tag sheets the album page offers.
enum class TagSheet { editor, fixer, history };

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
    MusicInfoService* info = nullptr;  // MusicInfoService::shared()
    CreditIndex* credits = nullptr;    // CreditIndex::shared()
    NotesStore* notes = nullptr;       // NotesStore::shared()
    PlayStats* stats = nullptr;        // the player's
    ArtistPortraits* portraits = nullptr;  // ArtistPortraits::shared()
    const Clock* clock = nullptr;          // the system clock
    // Opens an http or https page in the browser; empty: the desktop's browser.
    std::function<void(const std::string& url)> openUrl;
    // Shows one of the album's tag sheets over `page`; empty: the album page
    // says the sheet is not available.
    std::function<void(TagSheet sheet, const Album& album, QWidget* page)> openTagSheet;

    TrackActionTargets targets() const {
        TrackActionTargets t = actions;
        t.player = player;
        return t;
    }
};

}  // namespace quavel
