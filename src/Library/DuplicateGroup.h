#pragma once
// Two or more tracks that look like the same recording stored more than once.

#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel {

struct DuplicateGroup {
    // The group's duplicate key followed by the decimal id of its shortest
    // track; unique within one result and stable while the library is unchanged.
    std::string id;
    // Best quality first; equal qualities shortest first.
    std::vector<Track> tracks;
};

}  // namespace quavel
