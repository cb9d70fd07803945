#pragma once
// The people credited on a MusicBrainz release.

#include <optional>
#include <string>
#include <vector>

namespace quavel {

struct Credit {
    std::string name;
    std::optional<std::string> mbid;  // the person's MusicBrainz identifier
    std::vector<std::string> roles;   // role labels, translated for display
    std::vector<int> tracks;
    std::string group;
};

struct AlbumCredits {
    std::string releaseID;
    std::vector<Credit> credits;
};

}  // namespace quavel
