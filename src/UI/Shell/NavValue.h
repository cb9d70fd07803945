#pragma once
// A page pushed on the main window's section page: an album, an artist by
// name, a credited person or a genre's albums.

#include <variant>

#include "Model/Records/Album.h"
#include "Model/Records/AppNav.h"
#include "Model/Records/CreditRef.h"
#include "Model/Records/GenreRef.h"

namespace quavel {

using NavValue = std::variant<Album, ArtistRef, CreditRef, GenreRef>;

}  // namespace quavel
