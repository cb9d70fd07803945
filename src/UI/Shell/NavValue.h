#pragma once
// A page pushed on the main window's section page: an album, an artist by
// name, a credited person or a genre's albums.

#include <variant>

#include "Records/Album.h"
#include "Records/AppNav.h"
#include "Records/CreditRef.h"
#include "Records/GenreRef.h"

namespace quavel {

using NavValue = std::variant<Album, ArtistRef, CreditRef, GenreRef>;

}  // namespace quavel
