#pragma once
// What the information drawer's panes ask of the rest of the program: the
// lyrics and information services (each answer on the main thread), the
// library's albums, the navigation model, the player, and the opening of a
// web page. Empty members fall back to the process's shared services. Main
// thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Info/InfoResult.h"
#include "Info/Lyrics.h"
#include "Records/Album.h"
#include "Records/Track.h"

namespace quavel {

class AppNav;
class ArtworkStore;

struct DrawerSources {
    using LyricsDone = std::function<void(LyricsResult)>;
    using ArtistDone = std::function<void(InfoResult<ArtistInfo>)>;
    using AlbumDone = std::function<void(InfoResult<AlbumInfo>)>;

    std::function<void(const Track& track, bool refresh, LyricsDone done)> lyrics;
    // The outcomes already shown in this run, by track id.
    std::function<std::optional<LyricsResult>(int64_t trackId)> remembered;
    std::function<void(int64_t trackId, LyricsResult result)> remember;
    std::function<void(const std::string& name, ArtistDone done)> artist;
    std::function<void(const std::string& title, const std::string& artist, AlbumDone done)> album;
    // The library's albums now; empty: no library.
    std::function<const std::vector<Album>&()> albums;
    // Opens an http or https page in the browser.
    std::function<void(const std::string& url)> openUrl;
    AppNav* nav = nullptr;            // null: AppNav::shared()
    ArtworkStore* covers = nullptr;   // null: the shared store

    // Fills every empty member with the shared services.
    DrawerSources withDefaults() const;
};

}  // namespace quavel
