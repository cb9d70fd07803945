#pragma once
// The multi-key order of a track table: a list of (column, direction) keys,
// the first decisive, later ones breaking ties, equal rows keeping the
// caller's order. Text columns sort by collation keys made once per track,
// so sorting 100,000 tracks never collates inside a comparison.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel {

enum class TrackColumn { number, title, artist, album, year, duration, format };

struct TrackSortKey {
    TrackColumn column = TrackColumn::artist;
    bool ascending = true;
    bool operator==(const TrackSortKey&) const = default;
};

using TrackSortOrder = std::vector<TrackSortKey>;

namespace TrackOrder {

// A table's first order: display artist, ascending.
TrackSortOrder initial();

// A header click: the column's key moves to the front (ascending when it
// was not first, reversed when it was), the other keys stay behind it.
TrackSortOrder clicked(const TrackSortOrder& order, TrackColumn column);

// Every sortable value of each track, computed once.
class Keys {
public:
    explicit Keys(const std::vector<Track>& tracks, const std::string& locale = {});
    size_t size() const { return rows_.size(); }
    // Negative, zero or positive as row a sorts before, with, or after row b under `key`.
    int compare(size_t a, size_t b, TrackSortKey key) const;

private:
    struct Row {
        std::string title, artist, album;  // collation keys
        int64_t number = 0, year = 0, quality = 0;
        double duration = 0;
    };
    std::vector<Row> rows_;
};

// The positions of the rows in `order`; stable.
std::vector<uint32_t> sort(const Keys& keys, const TrackSortOrder& order);

}  // namespace TrackOrder
}  // namespace quavel
