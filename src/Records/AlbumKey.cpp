/*
 * Joins artist and album around a separator, then lower-cases the result.
 */
#include "Records/AlbumKey.h"

#include "Platform/Text.h"

namespace quavel {

std::string albumKey(const Track& track) {
    return Text::lower(track.effectiveAlbumArtist() + "\x1f" + track.displayAlbum());
}

}  // namespace quavel
