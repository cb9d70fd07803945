#pragma once
// Small pure helpers the artist and album sheets and the credits share.
// MusicBrainz answers are parsed JSON objects; a value of an unexpected type
// counts as missing throughout.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

class Settings;

namespace InfoHelpers {

// "infoOnline" when it holds a Boolean, else true. Read afresh every time.
bool online(const Settings& settings);

// At most five genre names, most counted first (stable), initial upper-cased.
std::vector<std::string> genres(const Json& entity);

struct UrlRelations {
    std::optional<std::string> wikidata;  // the item id of the last wikidata relation
    std::optional<std::string> homepage;  // the first official homepage
    std::optional<std::string> wikipedia; // the first wikipedia link
};
UrlRelations urlRelations(const Json& entity);

// Comparison form of a name: folded (case and diacritics), "&" → "and",
// only letters and numbers kept. With marks, combining marks are kept too.
std::string matchKey(std::string_view text, bool keepMarks = false);

// Equal keys and an integer score above 89 (artists) or 79 (albums).
bool isArtistMatch(const Json& candidate, std::string_view name);
bool isAlbumMatch(const Json& candidate, std::string_view title);

// The first candidate passing `test`, else the first with a score above 97.
const Json* choose(const std::vector<const Json*>& candidates, bool (*test)(const Json&, std::string_view),
                   std::string_view searched);

// The first character upper-cased with the full mapping, the rest unchanged.
std::string capitalizeFirst(std::string_view text);

}  // namespace InfoHelpers
}  // namespace quavel
