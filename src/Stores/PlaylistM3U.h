#pragma once
// A playlist as M3U8 text: "#EXTM3U", "#PLAYLIST:<name>", then per entry an
// "#EXTINF:<seconds>,<artist> - <title>" line when the library knows the file,
// and the path. One line is always one entry: line breaks in the name or the
// tags become spaces, and a path holding a line break is written as a
// percent-encoded file:// URL.

#include <string>

#include "Stores/PlaylistStore.h"

namespace quavel {

std::string m3uText(const Playlist& playlist, const TrackLookup& library);

}  // namespace quavel
