#include "Library/SmartLists.h"

#include <algorithm>
#include <numeric>

#include "Model/Stores/PlayStats.h"

namespace quavel::SmartLists {

bool contains(SmartList list, const Track& t, const PlayStats& stats, double now) {
    switch (list) {
        case SmartList::favorites: return stats.isFavorite(t.path);
        case SmartList::played: return stats.lastPlayed(t.path).has_value();
        case SmartList::mostPlayed: return stats.playCount(t.path) > 0;
        case SmartList::eighties: return t.year >= 1980 && t.year <= 1989;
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

// Stable descending order of `members` by one value read per track, cut to `limit`.
template <class Value, class Read>
std::vector<Track> ranked(std::vector<Track> members, size_t limit, Read read) {
    std::vector<Value> values;
    values.reserve(members.size());
    for (const Track& t : members) values.push_back(read(t));
    std::vector<size_t> order(members.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] > values[b]; });
    order.resize(std::min(order.size(), limit));
    std::vector<Track> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back(std::move(members[i]));
    return out;
}

}  // namespace

std::vector<Track> arrange(SmartList list, std::vector<Track> members, const PlayStats& stats) {
    if (list == SmartList::played)
        return ranked<double>(std::move(members), kPlayedLimit,
                              [&](const Track& t) { return stats.lastPlayed(t.path).value_or(0); });
    if (list == SmartList::mostPlayed)
        return ranked<int64_t>(std::move(members), kMostPlayedLimit,
                               [&](const Track& t) { return stats.playCount(t.path); });
    return members;
}

}  // namespace quavel::SmartLists
