#pragma once
// The rules of the ten smart lists: which tracks belong, and how the two
// listening lists are ordered and capped.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Records/SmartList.h"
#include "Records/Track.h"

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

// The members of `list` among `candidates` (positions in `tracks`, in library
// order), as the list shows them: newest play first for `played` (at most
// 200), most plays first for `mostPlayed` (at most 100), ties in library
// order; library order otherwise. One statistics value is read per candidate.
std::vector<uint32_t> select(SmartList list, const std::vector<Track>& tracks, const std::vector<uint32_t>& candidates,
                             const PlayStats& stats, double now);

}  // namespace SmartLists
}  // namespace quavel
