#pragma once
// The folded search text of every track of one library list, built once when
// the list is applied so that a search folds only its query.
//
// A track's search text is its title, artist, album, album artist, genre and
// file name joined by single spaces and folded (case and diacritics, no
// locale). Texts are kept per track id: when two tracks share an id, the later
// one's text stands for both. Immutable once built; safe to read from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Records/Album.h"
#include "Records/Track.h"

namespace quavel {

class SearchIndex {
public:
    // Which tracks one query matched.
    class Result {
    public:
        // True when the query had no words (every track matches).
        bool all() const { return all_; }
        // The track at `position` of the index's list.
        bool atPosition(size_t position) const;
        // The track with this id (false for an id the index does not hold,
        // unless the query matches everything).
        bool forId(int64_t id) const;
        // The matching positions of the index's list, ascending.
        std::vector<uint32_t> positions() const;

    private:
        friend class SearchIndex;
        const SearchIndex* index_ = nullptr;
        bool all_ = true;
        std::vector<uint8_t> slots_;  // one flag per distinct id
    };

    // An index of nothing.
    SearchIndex();
    explicit SearchIndex(TrackList tracks);

    // The list the index was built from.
    const std::vector<Track>& tracks() const { return *tracks_; }
    const TrackList& trackList() const { return tracks_; }

    // The stored text of the track at `position`; of an id ("" when absent).
    std::string_view textAt(size_t position) const;
    std::string_view text(int64_t id) const;

    // The folded words of a query: split at U+0020 only, empty pieces dropped.
    static std::vector<std::string> queryWords(std::string_view query);
    // A track matches when its text contains every word of the query; a query
    // without words matches every track.
    Result search(std::string_view query) const;

    // The unfolded text the index folds for one track.
    static std::string joinedFields(const Track& track);

private:
    std::string_view slotText(uint32_t slot) const;

    TrackList tracks_;
    std::string texts_;                  // every slot's text, each followed by '\0'
    std::vector<size_t> starts_;         // slot → offset in texts_; one more entry for the end
    std::vector<uint32_t> slotOfPosition_;
    std::unordered_map<int64_t, uint32_t> slotOfId_;
};

}  // namespace quavel
