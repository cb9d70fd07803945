#pragma once
// Which albums the album page's shelves show: the artist's other albums by
// year, and up to 14 albums of other artists in the same main genre, in an
// order that depends only on the page's album (so it stays the same from one
// visit to the next). Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Records/Album.h"

namespace quavel::AlbumShelfPicks {

inline constexpr size_t kSameGenre = 14;

// The other albums of exactly the same artist, by year (stable).
std::vector<Album> discography(const Album& album, const std::vector<Album>& albums);
// The first of the genres separated by ";", "/", "," or "|", trimmed of spaces and tabs.
std::string mainGenre(std::string_view genre);
// The main genre of an album's first track ("" without tracks).
std::string mainGenre(const Album& album);
// Sorted by the FNV-1a hash of the seed's bytes followed by each id's bytes (stable).
std::vector<Album> shuffledStable(std::vector<Album> albums, std::string_view seed);
// Albums of other artists with the same main genre (letter case aside),
// shuffled by the album's id, at most kSameGenre.
std::vector<Album> sameGenre(const Album& album, const std::vector<Album>& albums);

}  // namespace quavel::AlbumShelfPicks
