#pragma once
// What the user played or added lately: albums by their latest play or by
// the date they were added (newest first, at most 20, equal times in library
// order), and the artists played most recently (at most 12; equal times in
// the order the artists first appear in the library). Any thread.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "Records/Album.h"

namespace quavel::RecentActivity {

inline constexpr size_t kAlbums = 20;
inline constexpr size_t kArtists = 12;

struct Dated {
    Album album;
    double when = 0;  // seconds since 1970
};

using LastPlayed = std::unordered_map<std::string, double>;

// Albums with at least one played track, by their latest play.
std::vector<Dated> played(const std::vector<Album>& albums, const LastPlayed& lastPlayed, size_t limit = kAlbums);
// All albums by Album::addedAt (0 for none: listed last).
std::vector<Dated> added(const std::vector<Album>& albums, size_t limit = kAlbums);
// Artist names (album artist, else artist, else the translated unknown artist)
// by the latest play of any of their tracks.
std::vector<std::string> artists(const std::vector<Track>& tracks, const LastPlayed& lastPlayed,
                                 size_t limit = kArtists);

}  // namespace quavel::RecentActivity
