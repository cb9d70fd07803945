#pragma once
// Everything the library model derives from one track list: the albums in
// album order, the artists, the search index with the folded album and artist
// texts, and the look-ups by album key and by path.
// Immutable once built, so it may be built on any thread and handed to the
// main thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Library/LibraryQueries.h"
#include "Library/SearchIndex.h"
#include "Records/Album.h"
#include "Records/Track.h"

namespace quavel {

struct LibraryIndex {
    TrackList tracks = std::make_shared<const std::vector<Track>>();
    std::vector<Album> albums;
    SearchIndex search;
    // LibraryQueries::artists of the albums.
    std::vector<LibraryQueries::ArtistAlbums> artists;
    // Folded once here so that a search folds only its query: each album's
    // title + " " + artist (as albums), each artist's name (as artists).
    std::vector<std::string> albumTexts;
    std::vector<std::string> artistTexts;
    // LibraryQueries::foldedNames of the albums.
    std::vector<std::vector<std::string>> albumNames;
    // Position in *tracks -> position in albums of the album holding the track.
    std::vector<uint32_t> albumOfTrack;
    // Album key -> position in albums.
    std::unordered_map<std::string, size_t> albumByKey;
    // Path -> position in *tracks (the first track with the path wins). The
    // keys point into *tracks, which the index keeps alive and never changes.
    std::unordered_map<std::string_view, size_t> trackByPath;

    static LibraryIndex build(TrackList tracks);
};

}  // namespace quavel
