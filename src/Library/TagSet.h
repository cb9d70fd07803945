#pragma once
// The tag values of one file while it is read. Every tag format (Vorbis
// comments, ID3v2 frames, container metadata) is reduced to upper-case
// Vorbis-style keys and fed through apply(), the one place that decides which
// key fills which field and which of several values wins: the first usable
// value for texts and numbers, the last one for ReplayGain gains.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

struct TagSet {
    // Text values are cut to this many bytes (at a character boundary): no
    // real title or name comes near it, and a huge one would weigh on every
    // list and reply that carries it.
    static constexpr size_t kMaxTextBytes = 1024;

    std::string title;
    std::string artist;
    std::string album;
    std::string albumArtist;
    std::string genre;
    int year = 0;
    int originalYear = 0;
    int track = 0;
    int disc = 0;
    std::optional<double> rgTrack;  // dB
    std::optional<double> rgAlbum;  // dB
    std::optional<std::string> picture;  // first embedded picture, only when wanted
    bool hasPicture = false;             // a picture was seen, kept or not
    std::vector<std::string> lyrics;     // lyrics texts in the order met (comments, ID3 frames, items)

    // Feeds one key/value pair (keys are matched after Unicode upper-casing).
    void apply(std::string_view key, std::string_view value);

    // Track or disc number from a container: set only while still 0.
    void setTrackIfUnset(int64_t value);
    void setDiscIfUnset(int64_t value);

    // The base-10 value of the longest prefix of numeric characters; 0 when
    // there is none, when it holds a non-ASCII numeral, or on overflow.
    static int64_t leadingInt(std::string_view text);
    // leadingInt narrowed to a tag number: values outside the 32-bit range
    // read as missing (0), never as a clamped number.
    static int tagNumber(std::string_view text);
    // A ReplayGain value such as "-6.50 dB" or "+1,5 dB"; nothing when it
    // does not parse completely, is not finite or is out of isUsableReplayGain's range.
    static std::optional<double> parseGain(std::string_view text);
};

// White space and line breaks trimmed from both ends (Unicode White_Space).
std::string_view trimUnicodeSpace(std::string_view text);

}  // namespace quavel
