/*
 * Folds the searchable text of each distinct track id into one long string and answers queries by
 * scanning it. The constructor numbers the distinct ids as slots, and starts_ marks where each
 * slot's text begins. slotOfPosition_ and slotOfId_ lead from a list position or an id to its
 * slot. A search sets one flag per slot, and Result reads the flags back through the same two
 * maps. Result keeps a plain pointer to the index, so the index must outlive it and stay at the
 * same address.
 */
#include "Library/SearchIndex.h"

#include <string.h>

#include <algorithm>

#include "Library/FoldCache.h"
#include "Platform/Text.h"

namespace quavel {

namespace {

// A path without a slash is returned whole; the view points into the caller's path.
std::string_view fileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A position past the end of the list is no match, unless the query had no words.
bool SearchIndex::Result::atPosition(size_t position) const {
    if (all_) return true;
    return position < index_->slotOfPosition_.size() && slots_[index_->slotOfPosition_[position]];
}

bool SearchIndex::Result::forId(int64_t id) const {
    if (all_) return true;
    auto it = index_->slotOfId_.find(id);
    return it != index_->slotOfId_.end() && slots_[it->second];
}

// Two positions that share an id share its flag, so both are reported or neither is.
std::vector<uint32_t> SearchIndex::Result::positions() const {
    std::vector<uint32_t> out;
    const size_t count = index_->slotOfPosition_.size();
    out.reserve(all_ ? count : 0);
    for (size_t i = 0; i < count; ++i)
        if (all_ || slots_[index_->slotOfPosition_[i]]) out.push_back(uint32_t(i));
    return out;
}

// The single 0 is the end entry of starts_, from which search() works out zero slots.
SearchIndex::SearchIndex() : tracks_(std::make_shared<const std::vector<Track>>()), starts_{0} {}

SearchIndex::SearchIndex(TrackList tracks) : tracks_(tracks ? std::move(tracks) : std::make_shared<const std::vector<Track>>()) {
    const std::vector<Track>& list = *tracks_;
    // The last track with an id owns that id's text.
    std::unordered_map<int64_t, size_t> lastPosition;
    lastPosition.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) lastPosition[list[i].id] = i;

    slotOfId_.reserve(lastPosition.size());
    starts_.reserve(lastPosition.size() + 1);
    texts_.reserve(list.size() * 64);
    FoldCache fold;  // artists, albums and folders repeat from track to track
    for (size_t i = 0; i < list.size(); ++i) {
        // Only the last holder of an id gets a slot. Ids 7, 9, 7 give id 9 slot 0 and id 7 slot 1,
        // so slotOfPosition_ becomes 1, 0, 1.
        if (lastPosition[list[i].id] != i) continue;
        // The slot number is the size of starts_ before this text's offset is pushed, so these two
        // lines must keep their order.
        slotOfId_[list[i].id] = uint32_t(starts_.size());
        starts_.push_back(texts_.size());
        fold.append(joinedFields(list[i]), texts_);
        texts_ += '\0';
    }
    // The extra end entry lets slotText() read starts_[slot + 1] for the last slot too.
    starts_.push_back(texts_.size());

    slotOfPosition_.reserve(list.size());
    // This needs a second pass: the slot of an earlier duplicate exists only once the last track
    // with its id has been reached.
    for (const Track& track : list) slotOfPosition_.push_back(slotOfId_[track.id]);
}

std::string SearchIndex::joinedFields(const Track& t) {
    std::string joined;
    joined.reserve(t.title.size() + t.artist.size() + t.album.size() + t.albumArtist.size() + t.genre.size() +
                   t.path.size() + 5);
    for (std::string_view part : {std::string_view(t.title), std::string_view(t.artist), std::string_view(t.album),
                                  std::string_view(t.albumArtist), std::string_view(t.genre)}) {
        joined += part;
        // An empty field still adds its space, hence the 5 in the reserve above.
        joined += ' ';
    }
    joined += fileName(t.path);
    return joined;
}

std::string_view SearchIndex::slotText(uint32_t slot) const {
    // The final - 1 leaves out the terminator: starts of 0 and 6 give the five bytes 0 to 4.
    return std::string_view(texts_).substr(starts_[slot], starts_[slot + 1] - starts_[slot] - 1);
}

std::string_view SearchIndex::textAt(size_t position) const {
    if (position >= slotOfPosition_.size()) return {};
    return slotText(slotOfPosition_[position]);
}

std::string_view SearchIndex::text(int64_t id) const {
    auto it = slotOfId_.find(id);
    return it == slotOfId_.end() ? std::string_view{} : slotText(it->second);
}

std::vector<std::string> SearchIndex::queryWords(std::string_view query) {
    std::vector<std::string> words;
    if (query.empty()) return words;
    const std::string folded = Text::fold(query);
    size_t start = 0;
    // A folded query "ab  c" gives "ab" from 0, an empty piece at 3 that is dropped, and "c" from
    // 4; start then becomes 6, past the size of 5, and the loop ends.
    while (start <= folded.size()) {
        size_t space = folded.find(' ', start);
        if (space == std::string::npos) space = folded.size();
        if (space > start) words.push_back(folded.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

SearchIndex::Result SearchIndex::search(std::string_view query) const {
    Result result;
    result.index_ = this;
    std::vector<std::string> words = queryWords(query);
    // Result starts with all_ set, so a query without words returns here without flags.
    if (words.empty()) return result;
    result.all_ = false;
    const size_t slotCount = starts_.size() - 1;
    result.slots_.assign(slotCount, 0);

    // Scan the whole text block for the longest word, which has the fewest
    // hits, and test the other words only inside the texts it hits.
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    const std::string& lead = words.front();
    const char* base = texts_.data();
    const size_t total = texts_.size();
    size_t pos = 0;
    uint32_t slot = 0;
    while (pos < total) {
        const void* hit = memmem(base + pos, total - pos, lead.data(), lead.size());
        if (!hit) break;
        const size_t at = size_t(static_cast<const char*>(hit) - base);
        // Hits only move forward, so the slot cursor does too: one pass over
        // the offsets for the whole search.
        while (starts_[slot + 1] <= at) ++slot;
        const size_t end = starts_[slot + 1] - 1;  // the text's terminator
        if (at + lead.size() > end) {  // straddles two texts
            // Only one byte is skipped, because a hit inside a single text may begin within the
            // rejected one.
            pos = at + 1;
            continue;
        }
        const std::string_view text = slotText(slot);
        bool all = true;
        // The lead word is known to be in this text, so testing begins at the second word.
        for (size_t w = 1; w < words.size() && all; ++w) all = text.find(words[w]) != std::string_view::npos;
        result.slots_[slot] = all;
        // One hit settles the slot whether or not the other words were found, so the scan moves on
        // to the next text.
        pos = starts_[slot + 1];
    }
    return result;
}

}  // namespace quavel
