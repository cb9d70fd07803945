#pragma once
// Everything the library model derives from one track list: the albums in
// album order, the folded search text of each track, and the look-ups by
// album key and by path. Built in one pass plus one sort per album and one of
// the albums; immutable once built, so it may be built on any thread and
// handed to the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Model/Records/Album.h"
#include "Model/Records/Track.h"

namespace quavel {

struct LibraryIndex {
    TrackList tracks = std::make_shared<const std::vector<Track>>();
    std::vector<Album> albums;
    // Track id -> folded search text (a later track with the same id wins).
    std::unordered_map<int64_t, std::string> searchIndex;
    // Album key -> position in albums.
    std::unordered_map<std::string, size_t> albumByKey;
    // Path -> position in *tracks (the first track with the path wins).
    std::unordered_map<std::string, size_t> trackByPath;

    static LibraryIndex build(TrackList tracks);
};

// Lower-cased effective album artist, U+001F, album (else folder name).
std::string albumKey(const Track& track);
// Title, artist, album, album artist, genre and file name, space-separated,
// folded for case and diacritics.
std::string searchText(const Track& track);

}  // namespace quavel
