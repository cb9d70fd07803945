#pragma once
// The artists list narrowed by a search text as typed: a name is kept when
// it contains the text with letter case ignored and canonically equivalent
// spellings equal, accents counting. An empty text keeps every name; blanks
// are not trimmed. The order is kept.

#include <string>
#include <vector>

#include "Library/LibraryQueries.h"

namespace quavel::ArtistFilter {

bool matches(const std::string& name, const std::string& search);
std::vector<LibraryQueries::ArtistAlbums> filter(const std::vector<LibraryQueries::ArtistAlbums>& artists,
                                                 const std::string& search);

}  // namespace quavel::ArtistFilter
