#pragma once
// The library side of matching imported playlist rows: every track's title
// key, artist, album-artist and album keys and quality digit, and lookups by
// title key and by exact path. Built once per library list (revision) and
// shared by every file imported against it; immutable, safe on any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Records/Album.h"
#include "Records/Track.h"

namespace quavel::PlaylistImport {

class MatchIndex {
public:
    // What a row is compared with, per track.
    struct Keys {
        std::string artist;       // key of the display artist
        std::string albumArtist;  // key of the effective album artist
        std::string album;        // key of the display album
        int quality = 0;          // the quality score's hundreds, 0 to 9
    };

    MatchIndex();
    explicit MatchIndex(TrackList tracks);

    const std::vector<Track>& tracks() const { return *tracks_; }
    const Keys& keys(uint32_t position) const { return keys_[position]; }

    // Positions of the tracks whose display title has this key, in list order.
    std::span<const uint32_t> titled(const std::string& titleKey) const;
    // The first track with exactly this path; null when there is none.
    const Track* track(const std::string& path) const;

private:
    TrackList tracks_;
    std::vector<Keys> keys_;
    struct Span {
        uint32_t begin = 0, count = 0;
    };
    std::unordered_map<std::string, Span> byTitle_;  // into titledPositions_
    std::vector<uint32_t> titledPositions_;           // grouped by title key, list order within a group
    std::unordered_map<std::string_view, uint32_t> byPath_;  // views into tracks_
};

}  // namespace quavel::PlaylistImport
