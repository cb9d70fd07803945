#pragma once
// Finding tracks stored more than once: same artist and title once case,
// accents and bracketed version notes are set aside, and lengths within 3 s.

#include <string>
#include <vector>

#include "Library/DuplicateGroup.h"
#include "Records/Track.h"

namespace quavel::Duplicates {

// Tracks whose lengths differ by at most this many seconds from the previous
// one of a run are copies of each other.
inline constexpr double kDurationTolerance = 3.0;

// The folded display artist, U+001F and the folded title, each without
// bracketed notes naming a remaster, version, edit, mono or stereo mix.
std::string key(const Track& track);

// The groups among the titled tracks of `tracks`, ordered by the display
// artist of their first track (code-point order).
std::vector<DuplicateGroup> find(const std::vector<Track>& tracks);

}  // namespace quavel::Duplicates
