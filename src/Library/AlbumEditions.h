#pragma once
// Editions of one record (remasters, deluxe and anniversary editions, mono
// mixes, hi-res releases) recognised by their titles alone: an album's base
// title is its title without edition markers, and albums by the same artist
// whose base titles fold alike are editions of each other. Pure functions,
// nothing cached.

#include <cstddef>
#include <string>
#include <vector>

#include "Records/Album.h"

namespace quavel::AlbumEditions {

// The title without bracketed edition notes and without a trailing
// " - … edition word …" part, trimmed of spaces and tabs.
std::string baseTitle(const std::string& title);

// The folded base title, U+001F and the folded artist.
std::string editionKey(const Album& album);

// The albums of `library` (in its order) that are editions of `album`, by
// year, then title in code-point order; `album` itself among them when the
// library holds it.
std::vector<Album> editions(const Album& album, const std::vector<Album>& library);

// What the markers took from the title, with bracket joins shown as " · ";
// "Original" (translated) when nothing was taken.
std::string editionLabel(const Album& album);

struct EditionGroup {
    Album album;       // the representative: best track quality, then most tracks, then earliest
    size_t count = 0;  // albums of the input in this group
};

// One entry per edition group, standing where the group's first album stood.
std::vector<EditionGroup> groupEditions(const std::vector<Album>& albums);

}  // namespace quavel::AlbumEditions
