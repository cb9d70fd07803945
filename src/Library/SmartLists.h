#pragma once
// The rules of the ten smart lists: which tracks belong, and how the two
// listening lists are ordered and capped.

#include <cstddef>
#include <vector>

#include "Model/Records/SmartList.h"
#include "Model/Records/Track.h"

namespace quavel {

class PlayStats;

namespace SmartLists {

// "recent" holds tracks added within this many seconds.
inline constexpr double kRecentWindow = 2'592'000;  // 30 days
inline constexpr size_t kPlayedLimit = 200;
inline constexpr size_t kMostPlayedLimit = 100;

// Whether the track belongs to the list; `now` is seconds since 1970. Reads
// at most one statistics value.
bool contains(SmartList list, const Track& track, const PlayStats& stats, double now);

// Orders and caps the members of `list` (in library order) as the list shows
// them: newest play first for `played`, most plays first for `mostPlayed`,
// ties in library order; the other lists are returned unchanged.
std::vector<Track> arrange(SmartList list, std::vector<Track> members, const PlayStats& stats);

}  // namespace SmartLists
}  // namespace quavel
