#pragma once
// An artist's tracks and picture, by one rule wherever they are counted,
// played or shown (the artist list and page, the home page, the local API):
// over the albums the artist is counted on (LibraryQueries::albumsBy, or an
// entry of LibraryQueries::artists), by year, every track of an album that
// is theirs and their own tracks of an album they appear on (a compilation).
// Names compare folded (Text::fold). Any thread.

#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Records/Album.h"
#include "Records/Track.h"

namespace quavel::ArtistTracks {

// The artist's tracks on `albums`, album after album. `folded`: the name folded.
void each(std::string_view folded, const std::vector<Album>& albums, const std::function<void(const Track&)>& visit);

// The track whose cover stands for the artist until a portrait is downloaded
// (and for good without one), from the first of `albums` that is theirs and
// has a cover (a track's own picture, else a picture file in the folder of its
// first track), else from the first album they appear on that has one (their
// own tracks there); without any cover, the first track of the first of those
// albums; nothing when they have no track there. Lists folders: not on the
// audio thread, and off the main thread over many artists.
std::optional<Track> picture(std::string_view folded, const std::vector<Album>& albums);

// picture of each name (as written) over all of the library's albums.
std::unordered_map<std::string, std::optional<Track>> pictures(const std::vector<std::string>& names,
                                                               const std::vector<Album>& albums);

}  // namespace quavel::ArtistTracks
