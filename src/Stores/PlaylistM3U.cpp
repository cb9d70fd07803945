/*
 * Builds the playlist text line by line, with an info line before a path when the lookup finds its
 * track. Names and tags go through oneLine(), while a path must keep its exact bytes and is
 * percent-encoded if it holds a break.
 */
#include "Stores/PlaylistM3U.h"

#include <cmath>

#include "Platform/PercentEncoding.h"

namespace quavel {
namespace {

// CR, LF, NEL (U+0085), LINE SEPARATOR (U+2028) and PARAGRAPH SEPARATOR (U+2029)
// as they appear in UTF-8; returns the byte length of the break at i, or 0.
size_t lineBreakAt(const std::string& s, size_t i) {
    // char may be signed; without the cast, bytes such as 0xC2 could be negative and never match.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r') return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

bool hasLineBreak(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (lineBreakAt(s, i)) return true;
    return false;
}

std::string oneLine(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (const size_t n = lineBreakAt(s, i)) {
            out.push_back(' ');
            // Skips the whole break: the three bytes of U+2028 give one space, while CR LF counts
            // as two breaks and gives two.
            i += n;
        } else {
            out.push_back(s[i++]);
        }
    }
    return out;
}

}  // namespace

std::string m3uText(const Playlist& playlist, const TrackLookup& library) {
    std::string out = "#EXTM3U\n#PLAYLIST:" + oneLine(playlist.name) + "\n";
    for (const auto& path : playlist.paths) {
        if (library) {
            if (const auto track = library(path)) {
                const double d = track->duration;
                // Converting NaN or infinity to an integer is undefined, so such a duration
                // becomes 0; 185.5 becomes 186.
                const auto seconds = std::isfinite(d) ? static_cast<long long>(std::round(d)) : 0LL;
                out += "#EXTINF:" + std::to_string(seconds) + "," +
                       oneLine(track->displayArtist() + " - " + track->displayTitle()) + "\n";
            }
        }
        out += hasLineBreak(path) ? "file://" + percentEncode(path, "/") : path;
        out += '\n';
    }
    return out;
}

}  // namespace quavel
