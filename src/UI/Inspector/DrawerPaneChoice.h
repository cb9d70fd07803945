#pragma once
// Which pane the information drawer shows for its tab: the lyrics of the
// current track, the artist or album of the album page being shown (when it
// is not the album playing and the user keeps "Seleccionado"), else those of
// the current track, else a placeholder text. Pure; main thread by use.

#include <optional>
#include <string>
#include <vector>

#include "Records/Album.h"
#include "Records/DrawerTab.h"
#include "Records/Track.h"

namespace quavel {

struct DrawerPane {
    enum class Kind { lyrics, artist, album, empty };
    Kind kind = Kind::lyrics;
    std::string artist;            // artist: the name looked up
    std::optional<Album> album;    // album: the album shown
    std::string text;              // empty: the placeholder (translated)

    // The same row of the table for the same subject: the pane keeps its state.
    bool sameAs(const DrawerPane& other) const;
};

struct DrawerPaneChoice {
    std::optional<DrawerTab> tab;
    std::optional<Album> navSelected;      // the album page on screen
    std::optional<Track> current;          // the player's current track
    bool useSelected = true;               // "Seleccionado" in the source picker

    // The page's album, unless it is the album playing.
    std::optional<Album> selectedAlbum() const;
    bool showingSelected() const;
    // The source picker is shown.
    bool offersSource() const;
    DrawerPane pane(const std::vector<Album>& albums) const;
};

}  // namespace quavel
