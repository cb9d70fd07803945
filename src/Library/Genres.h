#pragma once
// Genres as the home page reads them: the main genre of a tag (its first
// name), of an album (its first track's), and the library's largest genres
// by number of albums. Any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Records/Album.h"

namespace quavel::Genres {

inline constexpr size_t kShelfSize = 9;

// The first of the names separated by ";", "/", "," or "|", trimmed of tabs
// and space separators (not line breaks); a text made only of separators is
// only trimmed. "Rock; Pop" → "Rock", " / Jazz" → "" (its first piece is a space).
std::string mainGenre(std::string_view genre);
// mainGenre of the album's first track's genre; "" for an album without tracks.
std::string ofAlbum(const Album& album);

inline constexpr size_t kCovers = 3;

struct Shelf {
    std::string name;
    size_t count = 0;            // the genre's albums
    std::vector<Album> covers;   // its first kCovers albums, in library order
};
// The genres with the most albums, at most `limit`; names compare exactly.
// Albums without a main genre count nowhere. Equal counts keep the order in
// which the genres first appear in the library.
std::vector<Shelf> largest(const std::vector<Album>& albums, size_t limit = kShelfSize);
// The albums whose main genre is exactly `genre`, in library order.
std::vector<Album> albumsOf(const std::vector<Album>& albums, const std::string& genre);

}  // namespace quavel::Genres
