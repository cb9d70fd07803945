#pragma once
// Matching the rows of one imported playlist file to library tracks: by the
// exact path when the library has it, else by title, with artist, album and
// length deciding between tracks of the same title. Row paths are lookup keys
// only; no file is opened.

#include <string>
#include <string_view>
#include <vector>

#include "PlaylistImport/MatchIndex.h"
#include "PlaylistImport/PlaylistImport.h"
#include "Records/Track.h"
#include "Records/Uuid.h"

namespace quavel::PlaylistImport {

struct Result {
    Uuid id;                     // fresh for every result
    std::string file;            // the playlist file the rows came from
    std::string name;            // proposed playlist name: the file name without its extension
    std::vector<Track> matched;  // row order, one per matched row
    std::vector<Row> missing;    // row order
};

// A title or name reduced to what identifies it: folded, without bracketed
// parts, cut before " - " and featured artists, letters, marks and digits only.
// "Canción Azul (Remastered 2009)" → "cancionazul", "(Intro)" → "".
std::string key(std::string_view text);
// The same for a text already folded by Text::fold.
std::string keyOfFolded(std::string folded);

// Points a track earns for a row, times ten, plus the track's quality digit (0 to 79).
int score(const Row& row, const std::string& rowArtistKey, const std::string& rowAlbumKey,
          const Track& track, const MatchIndex::Keys& trackKeys);

// Every row ends in exactly one of matched and missing. Never fails; main
// thread or any other, as long as `index` is not being replaced.
Result match(const std::vector<Row>& rows, const MatchIndex& index, const std::string& file);

}  // namespace quavel::PlaylistImport
