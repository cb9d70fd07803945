#pragma once
// The library's derived views of one track list, as pure functions: album
// keys and the grouping of tracks into albums, search over a SearchIndex,
// smart lists and the artists list. Nothing here keeps state; the library
// model calls these on its main thread each time it applies a list or is asked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Library/SearchIndex.h"
#include "Records/Album.h"
#include "Records/AlbumKey.h"
#include "Records/SmartList.h"
#include "Records/Track.h"

namespace quavel {

class PlayStats;

namespace LibraryQueries {

using quavel::albumKey;

// The albums of a list: tracks grouped by album key, each album's tracks by
// disc, track number and path; albums ordered by artist, year and title, the
// names by SortKey::standard (the one rule for names: the user's locale, case
// ignored, accents after the bare letter). Albums share `tracks` rather than copying it.
std::vector<Album> groupAlbums(const TrackList& tracks);

// The albums, in their order, that hold at least one track matching the query
// (all of them for the empty query). `index` is built from the same list.
std::vector<Album> filteredAlbums(const std::vector<Album>& albums, const SearchIndex& index, std::string_view query);

// The tracks of the index's list that belong to `smart` (every track when
// none) and match the query: library order, except the most recently played
// (newest first, at most 200) and the most played (highest count first, at
// most 100). Statistics are read one value at a time; `now` is seconds since 1970.
std::vector<Track> filteredTracks(const SearchIndex& index, std::string_view query, std::optional<SmartList> smart,
                                  const PlayStats& stats, double now);

// The positions in the index's list of the tracks filteredTracks returns, in
// its order: the same query without copying tracks.
std::vector<uint32_t> trackPositions(const SearchIndex& index, std::string_view query, std::optional<SmartList> smart,
                                     const PlayStats& stats, double now);

struct ArtistAlbums {
    std::string name;
    std::vector<Album> albums;
};

// The names an album is by, as written: its artist, then the artist of each
// track that names someone else, once each, in track order. The track
// artists of a compilation are among them.
std::vector<std::string> namesOf(const Album& album);

// One entry per exact name of namesOf over the albums, so an artist heard only
// on a compilation has one too; each entry's albums by year (album order
// within a year), the entries by name as SortKey::standard orders them.
std::vector<ArtistAlbums> artists(const std::vector<Album>& albums);

// Per album, its names folded as Text::fold does (letter case and accents aside).
std::vector<std::vector<std::string>> foldedNames(const std::vector<Album>& albums);

// An artist's albums in the library, wherever it is counted or listed: the
// albums one of whose folded names equals `folded` (their own and those it
// appears on), by year, album order within a year. `names` is foldedNames of
// the albums.
std::vector<Album> albumsBy(std::string_view folded, const std::vector<Album>& albums,
                            const std::vector<std::vector<std::string>>& names);

}  // namespace LibraryQueries
}  // namespace quavel
