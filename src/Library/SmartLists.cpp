/*
 * Decides from a track's fields or one listening statistic whether it belongs to a smart list, and
 * builds the list to show. For the two listening lists, select() reads each statistic once, using
 * it both as the membership test and as the sort value for ranked(). The other lists pass the
 * candidates through contains() and keep their order. Candidates are used as indexes unchecked, so
 * each must be a valid position in tracks.
 */
#include "Library/SmartLists.h"

#include <algorithm>

#include "Stores/PlayStats.h"

namespace quavel::SmartLists {

bool contains(SmartList list, const Track& t, const PlayStats& stats, double now) {
    switch (list) {
        case SmartList::favorites: return stats.isFavorite(t.path);
        case SmartList::played: return stats.lastPlayed(t.path).has_value();
        case SmartList::mostPlayed: return stats.playCount(t.path) > 0;
        case SmartList::eighties: return t.year >= 1980 && t.year <= 1989;
        // Either value is enough: 16-bit at 96 kHz and 24-bit at 44.1 kHz both belong. 16-bit at
        // 48 kHz is in neither this list nor cdQuality.
        case SmartList::hiRes: return t.lossless && !t.isDSD && (t.sampleRate > 48000 || t.bitDepth > 16);
        case SmartList::dsd: return t.isDSD;
        case SmartList::cdQuality: return t.lossless && !t.isDSD && t.sampleRate == 44100 && t.bitDepth == 16;
        case SmartList::lossy: return !t.lossless;
        case SmartList::recent: return t.addedAt > now - kRecentWindow;
        case SmartList::noReplayGain: return !t.rgTrack && !t.rgAlbum;
    }
    return false;
}

namespace {

// Members with their ranking value, highest first, ties in library order, cut
// to `limit`. Positions are unique, so the order is total and a partial sort
// gives what a stable sort of them all would.
template <class Value>
std::vector<uint32_t> ranked(std::vector<std::pair<Value, uint32_t>> members, size_t limit) {
    // The minimum keeps the middle iterator of partial_sort in range when there are fewer members
    // than the limit. Counts 5, 9, 5 at positions 0, 1, 2 with a limit of 2 give 1, 0.
    const size_t kept = std::min(members.size(), limit);
    std::partial_sort(members.begin(), members.begin() + ptrdiff_t(kept), members.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<uint32_t> out;
    out.reserve(kept);
    for (size_t i = 0; i < kept; ++i) out.push_back(members[i].second);
    return out;
}

}  // namespace

std::vector<uint32_t> select(SmartList list, const std::vector<Track>& tracks, const std::vector<uint32_t>& candidates,
                             const PlayStats& stats, double now) {
    if (list == SmartList::played) {
        std::vector<std::pair<double, uint32_t>> members;
        for (uint32_t i : candidates)
            if (const auto last = stats.lastPlayed(tracks[i].path)) members.push_back({*last, i});
        return ranked(std::move(members), kPlayedLimit);
    }
    if (list == SmartList::mostPlayed) {
        std::vector<std::pair<int64_t, uint32_t>> members;
        for (uint32_t i : candidates)
            if (const int64_t count = stats.playCount(tracks[i].path); count > 0) members.push_back({count, i});
        return ranked(std::move(members), kMostPlayedLimit);
    }
    std::vector<uint32_t> out;
    // The statistic behind contains() is looked up by path, not by id.
    for (uint32_t i : candidates)
        if (contains(list, tracks[i], stats, now)) out.push_back(i);
    return out;
}

}  // namespace quavel::SmartLists
