#pragma once
// The key that groups tracks into albums and names an album everywhere
// (Album::id, the cover cache, notes, listen-later, radio).

#include <string>

#include "Records/Track.h"

namespace quavel {

// effectiveAlbumArtist, U+001F, displayAlbum, the whole text lower-cased
// (Unicode default case mapping, no other folding): "Queen\x1fJazz" → "queen\x1fjazz".
std::string albumKey(const Track& track);

}  // namespace quavel
