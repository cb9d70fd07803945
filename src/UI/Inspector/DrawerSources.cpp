/*
 * Completes a partly filled set of sources, so that a caller can replace a few of them and leave
 * the rest to the shared services. Each member is tested on its own, and one that is already set
 * is kept.
 */
#include "UI/Inspector/DrawerSources.h"

#include <QDesktopServices>
#include <QUrl>

#include "Info/LyricsService.h"
#include "Info/MusicInfoService.h"
#include "Library/ArtworkStore.h"
#include "Records/AppNav.h"
#include "UI/Inspector/SheetText.h"

namespace quavel {

DrawerSources DrawerSources::withDefaults() const {
    // Works on a copy; the caller's object keeps its empty members.
    DrawerSources s = *this;
    if (!s.lyrics)
        s.lyrics = [](const Track& track, bool refresh, LyricsDone done) {
            LyricsService::shared().lookup(track, refresh, std::move(done));
        };
    if (!s.remembered) s.remembered = [](int64_t id) { return LyricsService::shared().remembered(id); };
    if (!s.remember) s.remember = [](int64_t id, LyricsResult r) { LyricsService::shared().remember(id, std::move(r)); };
    if (!s.artist)
        s.artist = [](const std::string& name, ArtistDone done) {
            MusicInfoService::shared().artist(name, false, std::move(done));
        };
    if (!s.album)
        s.album = [](const std::string& title, const std::string& artist, AlbumDone done) {
            MusicInfoService::shared().album(title, artist, false, std::move(done));
        };
    if (!s.albums)
        s.albums = []() -> const std::vector<Album>& {
            // The function hands out a reference, so the empty list must outlive the call. The
            // spelled-out return type matters too: without it the lambda would return a copy.
            static const std::vector<Album> none;
            return none;
        };
    if (!s.openUrl)
        s.openUrl = [](const std::string& url) {
            // An address that SheetText::webAddress turns down is dropped silently.
            if (SheetText::webAddress(url)) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
        };
    if (!s.nav) s.nav = &AppNav::shared();
    if (!s.covers) s.covers = &ArtworkStore::shared();
    return s;
}

}  // namespace quavel
