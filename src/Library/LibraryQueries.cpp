/*
 * Turns one track list into sorted albums and answers the library's questions about them.
 * groupAlbums comes first, since the filters and artist views take its albums as input. Text
 * queries go through the search index, whose matches are either tested per album or narrowed
 * further by a smart list. The artist views share namesOf, so the artists list and albumsBy agree
 * on which names an album counts under; albumsBy also needs the output of foldedNames for the very
 * same albums, because the two are matched by position.
 */
#include "Library/LibraryQueries.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "Library/FoldCache.h"
#include "Library/SmartLists.h"
#include "Records/CanonicalText.h"
#include "Platform/SortKey.h"
#include "Platform/Text.h"

namespace quavel::LibraryQueries {

std::vector<Album> groupAlbums(const TrackList& tracks) {
    if (!tracks || tracks->empty()) return {};
    const std::vector<Track>& list = *tracks;

    // Groups in order of first appearance, each keeping list order.
    std::vector<std::string> keys;
    // Runs parallel to keys: members[g] holds the list positions of the tracks whose key is
    // keys[g], and both maps store that g.
    std::vector<std::vector<uint32_t>> members;
    std::unordered_map<std::string, size_t> groupOf;
    groupOf.reserve(list.size() / 8 + 1);
    // Tracks of one album repeat the same unlowered key, so each distinct one is lowered once.
    std::unordered_map<std::string, size_t> groupOfRaw;
    groupOfRaw.reserve(list.size() / 8 + 1);
    for (size_t i = 0; i < list.size(); ++i) {
        const Track& t = list[i];
        // The separator keeps artist "AB" with album "C" apart from artist "A" with album "BC".
        // The 0 is only a placeholder, replaced below when the raw key is new.
        auto [raw, freshRaw] = groupOfRaw.try_emplace(t.effectiveAlbumArtist() + '\x1f' + t.displayAlbum(), 0);
        if (freshRaw) {
            std::string key = Text::lower(raw->first);
            // A new lowered key gets the next group number, taken before keys grows. With "Abba"
            // and then "ABBA" on the same album, the first makes group 0; the second is a fresh
            // raw key but finds group 0 again.
            auto [it, fresh] = groupOf.try_emplace(key, keys.size());
            if (fresh) {
                keys.push_back(std::move(key));
                members.emplace_back();
            }
            raw->second = it->second;
        }
        members[raw->second].push_back(uint32_t(i));
    }

    struct Entry {
        Album album;
        std::string artistOrder, titleOrder;  // SortKey::standard
    };
    std::vector<Entry> entries;
    entries.reserve(keys.size());
    for (size_t g = 0; g < keys.size(); ++g) {
        std::vector<uint32_t>& indices = members[g];
        // Positions were added in list order, so tracks equal in disc, number and path keep that
        // order.
        std::stable_sort(indices.begin(), indices.end(), [&](uint32_t a, uint32_t b) {
            const Track& x = list[a];
            const Track& y = list[b];
            if (x.discNo != y.discNo) return x.discNo < y.discNo;
            if (x.trackNo != y.trackNo) return x.trackNo < y.trackNo;
            return canonical::less(x.path, y.path);
        });
        // Spelling can differ within a group, so the first track after sorting decides the title
        // and artist shown. A group is created only together with its first member, so front()
        // always exists.
        const Track& first = list[indices.front()];
        int64_t year = 0;
        // The album takes the highest year among its tracks: 0, 1999 and 2004 give 2004.
        for (uint32_t i : indices) year = std::max(year, list[i].year);
        std::string title = first.displayAlbum();
        std::string artist = first.effectiveAlbumArtist();
        // Both sort keys are computed once here, not in each comparison, and before the names are
        // moved into the album.
        std::string artistOrder = SortKey::standard(artist);
        std::string titleOrder = SortKey::standard(title);
        entries.push_back({Album(std::move(keys[g]), std::move(title), std::move(artist), year, tracks, std::move(indices)),
                           std::move(artistOrder), std::move(titleOrder)});
    }
    // Albums that tie on all three keep the order in which their groups first appeared.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.artistOrder != b.artistOrder) return a.artistOrder < b.artistOrder;
        if (a.album.year() != b.album.year()) return a.album.year() < b.album.year();
        return a.titleOrder < b.titleOrder;
    });

    std::vector<Album> albums;
    albums.reserve(entries.size());
    for (Entry& e : entries) albums.push_back(std::move(e.album));
    return albums;
}

std::vector<Album> filteredAlbums(const std::vector<Album>& albums, const SearchIndex& index, std::string_view query) {
    if (query.empty()) return albums;
    const SearchIndex::Result matches = index.search(query);
    if (matches.all()) return albums;
    std::vector<Album> out;
    for (const Album& album : albums) {
        const auto& tracks = album.tracks();
        // One matching track is enough, and the album is kept whole, with its other tracks too.
        if (std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) { return matches.forId(t.id); }))
            out.push_back(album);
    }
    return out;
}

std::vector<uint32_t> trackPositions(const SearchIndex& index, std::string_view query, std::optional<SmartList> smart,
                                     const PlayStats& stats, double now) {
    // The text test first: statistics are then read only for the tracks it found.
    std::vector<uint32_t> found = index.search(query).positions();
    if (!smart) return found;
    return SmartLists::select(*smart, index.tracks(), found, stats, now);
}

std::vector<Track> filteredTracks(const SearchIndex& index, std::string_view query, std::optional<SmartList> smart,
                                  const PlayStats& stats, double now) {
    const std::vector<Track>& list = index.tracks();
    std::vector<Track> out;
    const std::vector<uint32_t> positions = trackPositions(index, query, smart, stats, now);
    out.reserve(positions.size());
    for (uint32_t i : positions) out.push_back(list[i]);
    return out;
}

std::vector<std::string> namesOf(const Album& album) {
    std::vector<std::string> names{album.artist()};
    for (const Track& t : album.tracks()) {
        std::string name = t.displayArtist();
        // The comparison is exact, so "Abba" and "ABBA" both stay; foldedNames merges such
        // spellings later.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

namespace {
// Stable, so albums of the same year keep the order they came in, which both callers rely on for
// album order within a year.
void byYear(std::vector<Album>& albums) {
    std::stable_sort(albums.begin(), albums.end(), [](const Album& a, const Album& b) { return a.year() < b.year(); });
}
}  // namespace

std::vector<ArtistAlbums> artists(const std::vector<Album>& albums) {
    std::vector<ArtistAlbums> out;
    std::unordered_map<std::string, size_t> groupOf;
    for (const Album& album : albums)
        for (std::string& name : namesOf(album)) {
            // The map copies the name as its key, which leaves the original free to be moved into
            // the new entry. namesOf never repeats a name, so an album is added to an entry at
            // most once.
            auto [it, fresh] = groupOf.try_emplace(name, out.size());
            if (fresh) out.push_back({std::move(name), {}});
            out[it->second].albums.push_back(album);
        }
    for (ArtistAlbums& artist : out) byYear(artist.albums);
    // Names sort by the rule the album grid's artist order uses.
    std::vector<std::string> keys;
    keys.reserve(out.size());
    for (const ArtistAlbums& artist : out) keys.push_back(SortKey::standard(artist.name));
    // Positions are sorted instead of the entries, because keys matches out by position. Keys "b",
    // "a" give the order 1, 0, and the entries are then moved out in that order.
    std::vector<size_t> order(out.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<ArtistAlbums> sorted;
    sorted.reserve(out.size());
    for (size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

std::vector<std::vector<std::string>> foldedNames(const std::vector<Album>& albums) {
    FoldCache folds;
    std::vector<std::vector<std::string>> out;
    out.reserve(albums.size());
    for (const Album& album : albums) {
        std::vector<std::string> names;
        for (const std::string& name : namesOf(album)) {
            std::string folded = folds.fold(name);
            // Names that differ as written can fold to the same text, so duplicates are dropped a
            // second time here.
            if (std::find(names.begin(), names.end(), folded) == names.end()) names.push_back(std::move(folded));
        }
        out.push_back(std::move(names));
    }
    return out;
}

// The caller must pass text already folded, since it is compared as is and against whole names:
// part of a name finds nothing.
std::vector<Album> albumsBy(std::string_view folded, const std::vector<Album>& albums,
                            const std::vector<std::vector<std::string>>& names) {
    std::vector<Album> out;
    for (size_t i = 0; i < albums.size() && i < names.size(); ++i)
        if (std::find(names[i].begin(), names[i].end(), folded) != names[i].end()) out.push_back(albums[i]);
    byYear(out);
    return out;
}

}  // namespace quavel::LibraryQueries
