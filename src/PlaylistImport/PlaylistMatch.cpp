/*
 * Reduces titles and names to keys and uses them to find a library track for each imported row.
 * match() tries the row's exact path, then takes the tracks sharing its title key and keeps the
 * one score() rates highest, provided that score passes a threshold. Row keys and index keys both
 * come from keyOfFolded(), so the two sides stay comparable when its rules change.
 */
#include "PlaylistImport/PlaylistMatch.h"

#include <algorithm>
#include <cmath>

#include "PlaylistImport/ImportText.h"
#include "Records/CanonicalText.h"
#include "Platform/Text.h"
#include "Platform/Unicode.h"
#include "Platform/Utf8.h"

namespace quavel::PlaylistImport {

namespace {

// Removes every "open … first close after it" span, from the left, until an
// opening character has no closing one after it.
void removeBracketed(std::string& text, char open, char close) {
    // Nesting is not tracked: "a (b (c) d) e" loses "(b (c)" and keeps " d) e".
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open)) {
        const size_t end = text.find(close, at + 1);
        if (end == std::string::npos) return;
        text.erase(at, end - at + 1);
    }
}

bool isAlphanumeric(int32_t c) { return Unicode::isLetter(c) || Unicode::isMark(c) || Unicode::isNumber(c); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text a row's title stands for: its title, else its path's file name without the extension.
std::string rowTitle(const Row& row) {
    if (!row.title.empty()) return row.title;
    return std::string(detail::withoutExtension(detail::lastComponent(row.path)));
}

}  // namespace

std::string keyOfFolded(std::string folded) {
    std::string text(detail::trimWhite(folded));
    removeBracketed(text, '(', ')');
    removeBracketed(text, '[', ']');
    // Brackets are gone by now, so the dash in "song (a - b) two" cuts nothing. Each marker is
    // looked for in what the earlier cuts left, and its spaces are part of it: "a-b" stays whole.
    for (std::string_view marker : {" - ", " feat. ", " feat ", " ft. ", " featuring "})
        if (const size_t at = text.find(marker); at != std::string::npos) text.resize(at);

    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        // nextCodePoint moves i past the character, so start to i spans its own bytes; a negative
        // result is dropped.
        const int32_t c = nextCodePoint(text, i);
        if (c >= 0 && isAlphanumeric(c)) out.append(text, start, i - start);
    }
    return out;
}

std::string key(std::string_view text) { return keyOfFolded(Text::fold(text)); }

int score(const Row& row, const std::string& rowArtist, const std::string& rowAlbum, const Track& track,
          const MatchIndex::Keys& keys) {
    int points = 0;
    // Containment counts in both directions, so "azul" and "azulband" agree whichever side is
    // longer. The empty checks matter because an empty key is found in every text and would earn
    // the points for nothing.
    if (!rowArtist.empty() && !keys.artist.empty() &&
        (contains(keys.artist, rowArtist) || contains(rowArtist, keys.artist) || contains(keys.albumArtist, rowArtist) ||
         (!keys.albumArtist.empty() && contains(rowArtist, keys.albumArtist))))
        points += 4;
    if (!rowAlbum.empty() && canonical::equal(rowAlbum, keys.album)) points += 2;
    if (row.duration > 0 && std::fabs(row.duration - track.duration) <= 3.0) points += 1;
    // Multiplying by ten lets quality decide only between equal points: artist and length with
    // quality 6 give 5 * 10 + 6 = 56.
    return points * 10 + keys.quality;
}

Result match(const std::vector<Row>& rows, const MatchIndex& index, const std::string& file) {
    Result result;
    result.id = Uuid::random();
    result.file = file;
    result.name = std::string(detail::withoutExtension(detail::lastComponent(file)));
    const std::vector<Track>& tracks = index.tracks();

    for (const Row& row : rows) {
        if (!row.path.empty()) {
            if (const Track* byPath = index.track(row.path)) {
                result.matched.push_back(*byPath);
                continue;
            }
        }
        const std::span<const uint32_t> candidates = index.titled(key(rowTitle(row)));
        if (candidates.empty()) {
            result.missing.push_back(row);
            continue;
        }
        const std::string rowArtist = key(row.artist);
        const std::string rowAlbum = key(row.album);
        uint32_t best = candidates.front();
        // Below any score, so the first candidate replaces it.
        int bestScore = -1;
        for (uint32_t position : candidates) {
            const int s = score(row, rowArtist, rowAlbum, tracks[position], index.keys(position));
            if (s > bestScore) {  // the earliest keeps a tie
                best = position;
                bestScore = s;
            }
        }
        // Reaching 40 takes the artist points, as album and length without them give at most 30 +
        // 9 = 39. A row with no artist key passes if its title is unique in the library or the
        // album agrees (20 or more); length alone stops at 19.
        const bool accepted =
            bestScore >= 40 || (rowArtist.empty() && (candidates.size() == 1 || bestScore >= 20));
        if (accepted)
            result.matched.push_back(tracks[best]);
        else
            result.missing.push_back(row);
    }
    return result;
}

}  // namespace quavel::PlaylistImport
