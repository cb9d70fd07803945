#include "PlaylistImport/MatchIndex.h"

#include <algorithm>

#include "Library/FoldCache.h"
#include "PlaylistImport/PlaylistMatch.h"

namespace quavel::PlaylistImport {

MatchIndex::MatchIndex() : tracks_(std::make_shared<const std::vector<Track>>()) {}

MatchIndex::MatchIndex(TrackList tracks) : tracks_(tracks ? std::move(tracks) : std::make_shared<const std::vector<Track>>()) {
    const std::vector<Track>& list = *tracks_;
    // Artists and albums repeat from track to track: each distinct text is keyed once.
    FoldCache fold;
    std::unordered_map<std::string, std::string> keyed;
    auto keyOf = [&](const std::string& text) -> const std::string& {
        auto it = keyed.find(text);
        if (it == keyed.end()) it = keyed.emplace(text, keyOfFolded(fold.fold(text))).first;
        return it->second;
    };

    keys_.reserve(list.size());
    byPath_.reserve(list.size());
    byTitle_.reserve(list.size());
    // One flat array of positions grouped by title key, rather than a vector per title.
    std::vector<Span*> groupOf(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Track& t = list[i];
        Span& group = byTitle_[keyOfFolded(fold.fold(t.displayTitle()))];
        ++group.count;
        groupOf[i] = &group;  // element addresses of an unordered_map are stable
        byPath_.try_emplace(t.path, uint32_t(i));  // the first track with a path wins
        Keys k;
        k.artist = keyOf(t.displayArtist());
        k.albumArtist = keyOf(t.effectiveAlbumArtist());
        k.album = keyOf(t.displayAlbum());
        k.quality = int(std::clamp<int64_t>(t.qualityScore() / 100, 0, 9));
        keys_.push_back(std::move(k));
    }
    uint32_t next = 0;
    for (auto& [title, group] : byTitle_) {
        group.begin = next;
        next += group.count;
        group.count = 0;
    }
    titledPositions_.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) titledPositions_[groupOf[i]->begin + groupOf[i]->count++] = uint32_t(i);
}

std::span<const uint32_t> MatchIndex::titled(const std::string& titleKey) const {
    auto it = byTitle_.find(titleKey);
    if (it == byTitle_.end()) return {};
    return std::span<const uint32_t>(titledPositions_).subspan(it->second.begin, it->second.count);
}

const Track* MatchIndex::track(const std::string& path) const {
    auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : &(*tracks_)[it->second];
}

}  // namespace quavel::PlaylistImport
