#pragma once
// A page pushed on the main window's section page: an album or an artist.

#include <variant>

#include "Model/Records/Album.h"
#include "Model/Records/AppNav.h"

namespace quavel {

using NavValue = std::variant<Album, ArtistRef>;

}  // namespace quavel
