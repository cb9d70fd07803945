/*
 * Ranks albums and artist names by a time, newest first, and keeps the first few. Both album lists
 * gather entries in library order and share one helper that sorts and cuts them; artist names are
 * grouped while the tracks are walked and sorted separately. The sorts are stable, so that
 * gathering order decides between equal times.
 */
#include "Library/RecentActivity.h"

#include <algorithm>

namespace quavel::RecentActivity {
namespace {

std::vector<Dated> newest(std::vector<Dated> items, size_t limit) {
    std::stable_sort(items.begin(), items.end(), [](const Dated& a, const Dated& b) { return a.when > b.when; });
    if (items.size() > limit) items.resize(limit);
    return items;
}

}  // namespace

std::vector<Dated> played(const std::vector<Album>& albums, const LastPlayed& lastPlayed, size_t limit) {
    std::vector<Dated> items;
    if (lastPlayed.empty()) return items;
    for (const Album& album : albums) {
        bool any = false;
        double latest = 0;
        for (const Track& t : album.tracks())
            if (const auto it = lastPlayed.find(t.path); it != lastPlayed.end()) {
                // The first play found is taken as it is, not compared with the initial 0, so even
                // a negative time would be kept.
                latest = any ? std::max(latest, it->second) : it->second;
                any = true;
            }
        if (any) items.push_back({album, latest});
    }
    return newest(std::move(items), limit);
}

std::vector<Dated> added(const std::vector<Album>& albums, size_t limit) {
    std::vector<Dated> items;
    items.reserve(albums.size());
    for (const Album& album : albums) items.push_back({album, album.addedAt()});
    return newest(std::move(items), limit);
}

std::vector<std::string> artists(const std::vector<Track>& tracks, const LastPlayed& lastPlayed, size_t limit) {
    std::vector<std::pair<std::string, double>> seen;
    if (lastPlayed.empty()) return {};
    std::unordered_map<std::string, size_t> index;
    for (const Track& t : tracks) {
        const auto it = lastPlayed.find(t.path);
        if (it == lastPlayed.end()) continue;
        // Maps each name to its place in seen, which stays in order of first appearance. With an
        // entry at 200, another track of that artist played at 300 raises it to 300; one played at
        // 100 changes nothing.
        auto [at, fresh] = index.try_emplace(t.effectiveAlbumArtist(), seen.size());
        if (fresh) seen.emplace_back(at->first, it->second);
        else seen[at->second].second = std::max(seen[at->second].second, it->second);
    }
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (size_t i = 0; i < seen.size() && i < limit; ++i) out.push_back(seen[i].first);
    return out;
}

}  // namespace quavel::RecentActivity
