/*
 * Keeps a table's sort keys up to date as headers are clicked and turns them into an order of
 * rows. Keys works out each track's comparable values once, and sort() compares rows through them
 * alone. The positions it returns refer to the list Keys was built from, so a changed list needs
 * new Keys.
 */
#include "Library/TrackSort.h"

#include <algorithm>
#include <numeric>

#include "Platform/SortKey.h"

namespace quavel::TrackOrder {
namespace {

template <class T>
int three(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

TrackSortOrder initial() { return {{TrackColumn::artist, true}}; }

TrackSortOrder clicked(const TrackSortOrder& order, TrackColumn column) {
    if (!order.empty() && order.front().column == column) {
        // From artist ascending, a click on year gives year, artist; a second click only turns
        // year to descending.
        TrackSortOrder next = order;
        next.front().ascending = !next.front().ascending;
        return next;
    }
    TrackSortOrder next{{column, true}};
    // The column's old key is left out, so it does not appear twice.
    for (const TrackSortKey& k : order)
        if (k.column != column) next.push_back(k);
    return next;
}

Keys::Keys(const std::vector<Track>& tracks, const std::string& locale) {
    rows_.reserve(tracks.size());
    for (const Track& t : tracks) {
        Row r;
        r.title = SortKey::standard(t.displayTitle(), locale);
        r.artist = SortKey::standard(t.displayArtist(), locale);
        r.album = SortKey::standard(t.displayAlbum(), locale);
        r.number = t.trackNo;
        r.year = t.year;
        r.quality = t.qualityScore();
        r.duration = t.duration;
        rows_.push_back(std::move(r));
    }
}

int Keys::compare(size_t a, size_t b, TrackSortKey key) const {
    const Row& x = rows_[a];
    const Row& y = rows_[b];
    int c = 0;
    switch (key.column) {
        case TrackColumn::number: c = three(x.number, y.number); break;
        case TrackColumn::title: c = x.title.compare(y.title); break;
        case TrackColumn::artist: c = x.artist.compare(y.artist); break;
        case TrackColumn::album: c = x.album.compare(y.album); break;
        case TrackColumn::year: c = three(x.year, y.year); break;
        case TrackColumn::duration: c = three(x.duration, y.duration); break;
        case TrackColumn::format: c = three(x.quality, y.quality); break;
    }
    // Descending flips this key alone.
    return key.ascending ? c : -c;
}

std::vector<uint32_t> sort(const Keys& keys, const TrackSortOrder& order) {
    std::vector<uint32_t> rows(keys.size());
    std::iota(rows.begin(), rows.end(), uint32_t(0));
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        // The first key that tells the rows apart decides. Rows equal under all keys return false,
        // so stable_sort keeps them in list order, even when descending.
        for (const TrackSortKey& k : order)
            if (int c = keys.compare(a, b, k)) return c < 0;
        return false;
    });
    return rows;
}

}  // namespace quavel::TrackOrder
