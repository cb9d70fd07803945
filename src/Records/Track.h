#pragma once
// The record of one audio file of the library: place on disk, tags and stream
// properties. A plain value, copied freely between threads. Its JSON form is
// the one used by every file and message that carries tracks.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Records/RecordJson.h"

namespace quavel {

struct Track {
    int64_t id = 0;           // the library database's row id
    std::string path;         // absolute path (on the other computer for a remote track)
    double mtime = 0;         // seconds since 1970
    int64_t size = 0;         // bytes
    std::string title;
    std::string artist;
    std::string album;
    std::string albumArtist;
    std::string genre;
    int64_t year = 0;
    int64_t trackNo = 0;
    int64_t discNo = 0;
    double duration = 0;      // seconds
    std::string codec;        // display name of the codec
    int64_t sampleRate = 0;   // Hz; for DSD the one-bit rate per channel
    int64_t bitDepth = 0;     // below 1 when the format has none
    int64_t channels = 0;
    int64_t bitrate = 0;      // kbit/s
    bool isDSD = false;
    bool lossless = false;
    std::optional<double> rgTrack;  // ReplayGain dB
    std::optional<double> rgAlbum;
    bool hasArt = false;
    double addedAt = 0;       // seconds since 1970

    // Title, else the file name without its last extension.
    std::string displayTitle() const;
    // Artist, else album artist, else "Artista desconocido" (translated).
    std::string displayArtist() const;
    // Album, else the name of the file's folder.
    std::string displayAlbum() const;
    // Album artist, else artist, else "Artista desconocido" (translated).
    std::string effectiveAlbumArtist() const;
    // "FLAC 24/96", "ALAC 48", "MP3 320", "DSD128".
    std::string formatLabel() const;
    // Ranking: every DSD file above every lossless one above every lossy one.
    int64_t qualityScore() const;

    // Field by field; texts compare under canonical equivalence.
    bool operator==(const Track& other) const;
    // Consistent with ==.
    size_t hash() const;
};

// A track JSON object that cannot be decoded; what() names the failing key.
class TrackDecodeError : public RecordDecodeError {
public:
    TrackDecodeError(std::string key, const std::string& message);
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// All 24 keys in field order; the two gains are left out when absent.
nlohmann::ordered_json trackToJson(const Track& track);
// Strict: every key but the gains required with its type (a fraction in an
// integer field fails); unknown keys ignored. Throws TrackDecodeError.
Track trackFromJson(const nlohmann::json& json);
Track trackFromJson(const nlohmann::ordered_json& json);

// So tracks work with nlohmann's get<Track>() and assignments.
void to_json(nlohmann::json& json, const Track& track);
void to_json(nlohmann::ordered_json& json, const Track& track);
void from_json(const nlohmann::json& json, Track& track);
void from_json(const nlohmann::ordered_json& json, Track& track);

}  // namespace quavel

template <>
struct std::hash<quavel::Track> {
    size_t operator()(const quavel::Track& track) const { return track.hash(); }
};
