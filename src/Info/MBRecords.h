#pragma once
// The parts of MusicBrainz's answers the program uses: a release search and a
// release lookup. Decoding is strict: a required key that is missing, null or
// of another type, or an optional one of another type, fails the whole answer
// (InfoJson::Error). Unlisted keys are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json.h"

namespace quavel {

struct MBArtistCredit {
    std::string name;
    std::optional<std::string> joinphrase;
    bool operator==(const MBArtistCredit&) const = default;
};

// Each name followed by its join phrase, concatenated.
std::string joined(const std::vector<MBArtistCredit>& credits);

struct MBGenre {
    std::string name;
    std::optional<int64_t> count;
    bool operator==(const MBGenre&) const = default;
};

struct MBReleaseGroup {
    std::optional<std::string> primaryType;
    std::optional<std::string> firstReleaseDate;
    std::optional<std::vector<MBGenre>> genres;
    bool operator==(const MBReleaseGroup&) const = default;
};

struct MBMediumSummary {
    std::optional<std::string> format;
    std::optional<int64_t> trackCount;
    bool operator==(const MBMediumSummary&) const = default;
};

struct MBReleaseSummary {
    std::string id;
    std::optional<int64_t> score;
    std::string title;
    std::optional<std::string> date;
    std::optional<std::string> country;
    std::optional<int64_t> trackCount;
    std::optional<std::vector<MBArtistCredit>> artistCredit;
    std::optional<MBReleaseGroup> releaseGroup;
    std::optional<std::vector<MBMediumSummary>> media;
    bool operator==(const MBReleaseSummary&) const = default;

    // "2×CD + DVD": formats grouped by name (the order of groups is not defined).
    std::string formats() const;
};

struct MBRecording {
    std::string id;
    std::optional<int64_t> length;  // milliseconds
    bool operator==(const MBRecording&) const = default;
};

struct MBTrack {
    std::string id;
    std::optional<int64_t> position;
    std::optional<std::string> number;
    std::string title;
    std::optional<int64_t> length;  // milliseconds
    std::optional<std::vector<MBArtistCredit>> artistCredit;
    std::optional<MBRecording> recording;
    bool operator==(const MBTrack&) const = default;
};

struct MBMedium {
    std::optional<int64_t> position;
    std::optional<std::string> format;
    std::optional<std::vector<MBTrack>> tracks;
    bool operator==(const MBMedium&) const = default;
};

struct MBRelease {
    std::string id;
    std::string title;
    std::optional<std::string> date;
    std::optional<std::string> country;
    std::optional<std::vector<MBArtistCredit>> artistCredit;
    std::optional<MBReleaseGroup> releaseGroup;
    std::optional<std::vector<MBGenre>> genres;
    std::optional<std::vector<MBMedium>> media;
    bool operator==(const MBRelease&) const = default;

    struct Entry {
        int64_t disc = 0;       // the medium's position, else its place from 1
        int64_t discTotal = 0;  // media in the release
        MBTrack track;
        bool operator==(const Entry&) const = default;
    };
    // The tracks of all media, in order.
    std::vector<Entry> allTracks() const;
    // The most counted genre of the release, then of its group, each word capitalised.
    std::optional<std::string> genre() const;
};

std::vector<MBReleaseSummary> decodeSearchResponse(const Json& json);  // {"releases": [...]}
MBRelease decodeRelease(const Json& json);

// The client's errors, with the message shown to the user.
class MBError : public std::exception {
public:
    enum class Kind { http, network, tooLarge, noCover };
    static MBError http(long status) { return MBError(Kind::http, status, {}); }
    static MBError network(std::string description) { return MBError(Kind::network, 0, std::move(description)); }
    // The reply went beyond what is read of one: it came, but was not taken.
    static MBError tooLarge() { return MBError(Kind::tooLarge, 0, {}); }
    static MBError noCover() { return MBError(Kind::noCover, 0, {}); }

    Kind kind() const { return kind_; }
    long status() const { return status_; }
    // Translated.
    std::string errorDescription() const;
    const char* what() const noexcept override { return "MBError"; }

private:
    MBError(Kind kind, long status, std::string detail) : kind_(kind), status_(status), detail_(std::move(detail)) {}
    Kind kind_;
    long status_;
    std::string detail_;
};

}  // namespace quavel
