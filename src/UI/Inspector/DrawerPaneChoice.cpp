/*
 * Decides what the drawer should show from four inputs: the tab, the album page on screen, the
 * current track and the user's source choice. selectedAlbum() is the base: showingSelected() and
 * offersSource() build on it, and pane() turns the outcome into a DrawerPane. Nothing is cached,
 * so each call reflects the fields as they are, and sameAs() lets a caller tell whether a new
 * result differs from the last.
 */
#include "UI/Inspector/DrawerPaneChoice.h"

#include "Records/AlbumKey.h"
#include "Records/Loc.h"

namespace quavel {

bool DrawerPane::sameAs(const DrawerPane& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::lyrics: return true;
        case Kind::artist: return artist == other.artist;
        // Albums compare by id, so a fresh copy of the same album counts as the same pane. Two
        // missing albums do not match.
        case Kind::album: return album && other.album && album->id() == other.album->id();
        case Kind::empty: return text == other.text;
    }
    return false;
}

std::optional<Album> DrawerPaneChoice::selectedAlbum() const {
    if (!navSelected) return std::nullopt;
    // The page counts as playing when its track list holds the current track's id; with no current
    // track, the page's album always stands.
    if (current)
        for (const Track& t : navSelected->tracks())
            if (t.id == current->id) return std::nullopt;
    return navSelected;
}

// With nothing playing the page's album is used even if the user chose the other source, as there
// is nothing else to show.
bool DrawerPaneChoice::showingSelected() const { return selectedAlbum() && (useSelected || !current); }

bool DrawerPaneChoice::offersSource() const {
    // An unset tab counts as lyrics, and lyrics follow the player, so there is no source to choose
    // there.
    return selectedAlbum() && tab.value_or(DrawerTab::lyrics) != DrawerTab::lyrics && current;
}

DrawerPane DrawerPaneChoice::pane(const std::vector<Album>& albums) const {
    DrawerPane p;
    switch (tab.value_or(DrawerTab::lyrics)) {
        case DrawerTab::lyrics: p.kind = DrawerPane::Kind::lyrics; return p;
        case DrawerTab::artist:
            if (showingSelected()) {
                p.kind = DrawerPane::Kind::artist;
                p.artist = selectedAlbum()->artist();
            } else if (current) {
                p.kind = DrawerPane::Kind::artist;
                p.artist = current->displayArtist();
            } else {
                p.kind = DrawerPane::Kind::empty;
                p.text = Loc::translate("Pon algo a sonar o abre un álbum para ver la ficha del artista.");
            }
            return p;
        case DrawerTab::album:
            if (showingSelected()) {
                p.kind = DrawerPane::Kind::album;
                p.album = selectedAlbum();
                return p;
            }
            if (current) {
                // The playing album is looked up by key among the given albums; if none has that
                // id, the placeholder below is shown even though a track is playing.
                const std::string key = albumKey(*current);
                for (const Album& a : albums)
                    if (a.id() == key) {
                        p.kind = DrawerPane::Kind::album;
                        p.album = a;
                        return p;
                    }
            }
            p.kind = DrawerPane::Kind::empty;
            p.text = Loc::translate("Pon algo a sonar o abre un álbum para ver su ficha.");
            return p;
    }
    return p;
}

}  // namespace quavel
