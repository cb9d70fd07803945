/*
 * Orders albums for the grid and turns them into items. Each sort except artist goes through one
 * helper that computes the keys up front and sorts positions instead of albums. Items are built
 * from the sorted list, so grouping inherits its order.
 */
#include "Library/AlbumSort.h"

#include <algorithm>
#include <numeric>

#include "Library/AlbumEditions.h"
#include "Platform/SortKey.h"

namespace quavel::AlbumOrder {
namespace {

template <class Key, class Before>
std::vector<Album> byKey(const std::vector<Album>& albums, Key key, Before before) {
    using K = decltype(key(albums.front()));
    // Keys stay at their album's input position and only the index list is sorted, so albums are
    // copied once, at the end.
    std::vector<K> keys;
    keys.reserve(albums.size());
    for (const Album& a : albums) keys.push_back(key(a));
    std::vector<size_t> order(albums.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(keys[a], keys[b]); });
    std::vector<Album> out;
    out.reserve(albums.size());
    for (size_t i : order) out.push_back(albums[i]);
    return out;
}

}  // namespace

int64_t qualityScore(const Album& album) {
    const auto best = album.best();
    return best ? best->qualityScore() : 0;
}

std::vector<Album> sorted(const std::vector<Album>& albums, AlbumSort sort, const std::string& locale) {
    if (albums.empty()) return {};
    switch (sort) {
        // The given order is taken to be the artist order already; nothing is checked or sorted
        // here.
        case AlbumSort::artist: return albums;
        case AlbumSort::title:
            return byKey(albums, [&](const Album& a) { return SortKey::standard(a.title(), locale); },
                         std::less<>());
        case AlbumSort::year: return byKey(albums, [](const Album& a) { return a.year(); }, std::greater<>());
        case AlbumSort::added: return byKey(albums, [](const Album& a) { return a.addedAt(); }, std::greater<>());
        case AlbumSort::quality: return byKey(albums, qualityScore, std::greater<>());
    }
    return albums;
}

std::vector<Item> items(const std::vector<Album>& albums, AlbumSort sort, bool groupEditions,
                        const std::string& locale) {
    std::vector<Album> ordered = sorted(albums, sort, locale);
    std::vector<Item> out;
    if (groupEditions) {
        // Grouping must follow sorting, as a group stands where its first album does. By year,
        // editions of 1969 and 2009 stand at 2009 even if the 1969 one represents them.
        auto groups = AlbumEditions::groupEditions(ordered);
        out.reserve(groups.size());
        for (auto& g : groups) out.push_back({std::move(g.album), g.count});
    } else {
        out.reserve(ordered.size());
        for (auto& a : ordered) out.push_back({std::move(a), 1});
    }
    return out;
}

}  // namespace quavel::AlbumOrder
