#pragma once
// The album sheet: a MusicBrainz release group with its labels and the
// introduction of its Wikipedia article. Its JSON form is the value of the
// information cache's album entries.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

struct AlbumInfo {
    std::string title;
    std::string artist;
    std::string mbid;  // the release group
    std::optional<std::string> type;
    std::vector<std::string> secondaryTypes;
    std::optional<std::string> firstRelease;
    std::vector<std::string> genres;
    std::vector<std::string> labels;
    std::optional<std::string> text;
    std::optional<std::string> textLang;
    std::optional<std::string> wikiURL;

    bool operator==(const AlbumInfo&) const = default;
};

OrderedJson albumInfoToJson(const AlbumInfo& info);
// Strict; throws InfoJson::Error.
AlbumInfo albumInfoFromJson(const Json& json);

}  // namespace quavel
