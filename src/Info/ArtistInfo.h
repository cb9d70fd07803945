#pragma once
// The artist sheet: who an artist is according to MusicBrainz, Wikidata and
// Wikipedia. Its JSON form (keys equal to the field names, absent optionals
// left out) is the value of the information cache's artist entries.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

struct ArtistInfo {
    struct Member {
        std::string name;
        std::optional<std::string> begin;
        std::optional<std::string> end;
        std::vector<std::string> instruments;
        bool current = false;
        bool operator==(const Member&) const = default;
    };

    std::string name;
    std::string mbid;
    std::optional<std::string> type;
    std::optional<std::string> disambiguation;
    std::optional<std::string> country;
    std::optional<std::string> area;
    std::optional<std::string> beginArea;
    std::optional<std::string> begin;
    std::optional<std::string> end;
    bool ended = false;
    std::vector<std::string> genres;
    std::vector<Member> members;  // current first, then by begin ("9999" when absent), stable
    std::vector<std::string> memberOf;
    std::optional<std::string> bio;
    std::optional<std::string> bioLang;
    std::optional<std::string> wikiURL;
    std::optional<std::string> imageURL;
    std::optional<std::string> homepage;

    bool operator==(const ArtistInfo&) const = default;

    // Puts members in their held order.
    static void sortMembers(std::vector<Member>& members);
};

OrderedJson artistInfoToJson(const ArtistInfo& info);
// Strict; throws InfoJson::Error.
ArtistInfo artistInfoFromJson(const Json& json);

}  // namespace quavel
