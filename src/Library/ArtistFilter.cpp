/*
 * Searches for the folded text as a plain substring of each folded name; the filter folds the
 * search text once for the whole list.
 */
#include "Library/ArtistFilter.h"

#include "Platform/Text.h"

namespace quavel::ArtistFilter {
namespace {

// Composing again at the end gives é the same bytes whether it was written as one code point or as
// e with a combining accent.
std::string folded(const std::string& s) { return Text::nfc(Text::foldCase(Text::nfd(s))); }

}  // namespace

bool matches(const std::string& name, const std::string& search) {
    if (search.empty()) return true;
    return folded(name).find(folded(search)) != std::string::npos;
}

std::vector<LibraryQueries::ArtistAlbums> filter(const std::vector<LibraryQueries::ArtistAlbums>& artists,
                                                 const std::string& search) {
    if (search.empty()) return artists;
    const std::string needle = folded(search);
    std::vector<LibraryQueries::ArtistAlbums> out;
    for (const auto& a : artists)
        if (folded(a.name).find(needle) != std::string::npos) out.push_back(a);
    return out;
}

}  // namespace quavel::ArtistFilter
