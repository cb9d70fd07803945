#pragma once
// How well a release search hit suits a library album, and which track of a
// chosen release belongs to which file of the album. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Info/MBRecords.h"
#include "Records/Track.h"

namespace quavel {

struct TrackMatch {
    int64_t id = 0;  // the local track's id
    Track local;
    std::optional<MBRelease::Entry> remote;  // absent when no release track fits
};

namespace ReleaseMatcher {

// 0 to 150: the service's score (50 without), ±track count, +5 for an album.
int score(const MBReleaseSummary& hit, int64_t localCount);
// One match per local track, sorted by disc, track number and path.
std::vector<TrackMatch> match(const std::vector<Track>& local, const MBRelease& release);
// Comparison form of a title: folded, "&" → "and", letters, marks and numbers only.
std::string norm(std::string_view text);

}  // namespace ReleaseMatcher
}  // namespace quavel
