#pragma once
// The people credited on a MusicBrainz release. Its JSON form is the value of
// the information cache's credits entries.

#include <optional>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

struct Credit {
    std::string name;
    std::optional<std::string> mbid;  // the person's MusicBrainz identifier
    std::vector<std::string> roles;   // role labels (text keys, see CreditsBuilder::shown), first met first
    std::vector<int> tracks;          // positions from 1 over all discs, ascending; empty: the whole album
    std::string group;                // the role group's text key ("Intérpretes", "Sonido"…)

    // The mbid (else the name), "|", the group: unique within one AlbumCredits.
    std::string id() const { return (mbid ? *mbid : name) + "|" + group; }
    bool operator==(const Credit&) const = default;
};

struct AlbumCredits {
    std::string releaseID;
    std::vector<Credit> credits;
    bool operator==(const AlbumCredits&) const = default;
};

OrderedJson albumCreditsToJson(const AlbumCredits& credits);
// Strict; throws InfoJson::Error.
AlbumCredits albumCreditsFromJson(const Json& json);

}  // namespace quavel
