#pragma once
// A user's playlist: a named, ordered list of file paths (a path may repeat).
// Its JSON form (also sent to another computer) has the keys id, name, paths,
// created, modified in that order; the id is upper-case text and the dates are
// seconds since 2001-01-01 00:00:00 UTC.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/RecordJson.h"
#include "Records/Uuid.h"

namespace quavel {

struct Playlist {
    Uuid id;
    std::string name;
    std::vector<std::string> paths;
    // Dates are kept as seconds since 2001-01-01 UTC, the stored form, so a
    // playlist read back from its JSON equals the one written.
    double created = 0;
    double modified = 0;

    // A new playlist: a fresh random id, both dates `now` (seconds since 1970).
    static Playlist make(std::string name, std::vector<std::string> paths, double now);

    // All five fields; texts compare under canonical equivalence.
    bool operator==(const Playlist& other) const;
    size_t hash() const;
};

// Seconds between 1970-01-01 and 2001-01-01, the epoch of playlist dates.
inline constexpr double kPlaylistEpochOffset = 978307200.0;
inline double playlistDate(double secondsSince1970) { return secondsSince1970 - kPlaylistEpochOffset; }

nlohmann::ordered_json playlistToJson(const Playlist& playlist);
// Every key required with its type (paths: an array of strings); other keys
// ignored. Throws RecordDecodeError naming the key.
Playlist playlistFromJson(const nlohmann::json& json);

void to_json(nlohmann::json& json, const Playlist& playlist);
void from_json(const nlohmann::json& json, Playlist& playlist);

}  // namespace quavel

template <>
struct std::hash<quavel::Playlist> {
    size_t operator()(const quavel::Playlist& playlist) const { return playlist.hash(); }
};
