/*
 * Turns raw tag keys and values into the fields of a TagSet. apply() trims the value, drops it if
 * nothing is left, upper-cases the key and picks the field. Texts and numbers go through setters
 * that fill only an unset field, while a ReplayGain value replaces the one before it, so the order
 * in which a reader feeds its tags decides the outcome. Trimming and number parsing work on whole
 * code points, so white space and numerals beyond ASCII are recognised.
 */
#include "Library/TagSet.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "Platform/Text.h"
#include "Platform/Unicode.h"
#include "Platform/Utf8.h"
#include "Records/EngineTypes.h"

namespace quavel {

namespace {

// Decodes the code point at i (advancing i); U+FFFD for a malformed sequence.
int32_t scalarAt(std::string_view text, size_t& i) {
    const int32_t c = nextCodePoint(text, i);
    return c < 0 ? 0xFFFD : c;
}

// Returns a view into text, so the caller's string must outlive the result.
template <typename Predicate>
std::string_view trimWhere(std::string_view text, Predicate drop) {
    size_t start = 0;
    while (start < text.size()) {
        size_t next = start;
        if (!drop(scalarAt(text, next))) break;
        start = next;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        size_t begin = end - 1;
        while (begin > start && (static_cast<uint8_t>(text[begin]) & 0xC0) == 0x80) --begin;
        // scalarAt() advances the index it is given, so it gets a copy and begin stays at the
        // possible cut.
        size_t probe = begin;
        if (!drop(scalarAt(text, probe))) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string upperKey(std::string_view key) {
    // Only a key with a byte of 0x80 or above is handed to Text::upper.
    bool ascii = true;
    for (char c : key) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    if (ascii) {
        std::string upper(key);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper;
    }
    return Text::upper(key);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void setText(std::string& field, std::string_view value) {
    // The first value wins. apply() drops blank values beforehand, so a blank title does not keep
    // out a later real one.
    if (!field.empty()) return;
    if (value.size() > TagSet::kMaxTextBytes) {
        // Cut before the character that straddles the limit, then trim again.
        size_t end = TagSet::kMaxTextBytes;
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
        value = trimUnicodeSpace(value.substr(0, end));
    }
    field = value;
}

void setNumber(int& field, std::string_view value) {
    // 0 stands for unset, so a value that reads as 0 leaves the field open: "abc" followed by "7"
    // gives 7.
    if (field == 0) field = TagSet::tagNumber(value);
}

}  // namespace

std::string_view trimUnicodeSpace(std::string_view text) {
    return trimWhere(text, [](int32_t c) { return Unicode::isWhiteSpace(c); });
}

// "2019-05-01" gives 2019 and "3/12" gives 3. A minus sign ends the prefix at once, so "-5" gives
// 0 and the result is never negative.
int64_t TagSet::leadingInt(std::string_view text) {
    int64_t value = 0;
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        const int32_t c = scalarAt(text, i);
        if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            // Tested before multiplying, since signed overflow is undefined. With value
            // 922337203685477580 a digit 7 still fits, as it gives exactly the maximum, while a
            // digit 8 returns 0.
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return 0;
            value = value * 10 + digit;
            any = true;
            continue;
        }
        // Another numeric character (a fraction, another script's digit)
        // belongs to the prefix but cannot be read as a base-10 integer.
        if (Unicode::hasNumericValue(c)) return 0;
        break;
    }
    return any ? value : 0;
}

int TagSet::tagNumber(std::string_view text) {
    const int64_t value = leadingInt(text);
    // leadingInt() is never negative, so the upper bound is the only one to check.
    return value <= std::numeric_limits<int32_t>::max() ? static_cast<int>(value) : 0;
}

// "-6,50 dB" becomes "-6.50 " in the loop, is trimmed to "-6.50" and parses as -6.5.
std::optional<double> TagSet::parseGain(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && equalsIgnoringAsciiCase(text.substr(i, 2), "db")) {
            // Together with the loop's own step this skips both letters of the unit.
            ++i;
            continue;
        }
        cleaned += text[i] == ',' ? '.' : text[i];
    }
    const std::string_view trimmed = trimWhere(cleaned, [](int32_t c) {
        return c == '\t' || Unicode::isSpaceSeparator(c);
    });
    if (trimmed.empty()) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(trimmed.front());
    // strtod_l would skip leading white space by itself, so a line break left by the narrower trim
    // above is rejected here.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    // The C locale fixes '.' as the decimal point whatever locale the process runs in. It is
    // created once and kept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // strtod_l needs a terminated string, which a view does not guarantee.
    const std::string owned(trimmed);
    char* end = nullptr;
    const double value = strtod_l(owned.c_str(), &end, cLocale);
    // Parsing must use up the whole text, so "6.5x" gives nothing.
    if (end != owned.c_str() + owned.size()) return std::nullopt;
    // A NaN or infinite gain would reach the audio path; treat it as unreadable.
    if (!std::isfinite(value)) return std::nullopt;
    // Nor may a value no real gain has (+300 dB would turn a quiet track into a square wave).
    if (!isUsableReplayGain(value)) return std::nullopt;
    return value;
}

void TagSet::setTrackIfUnset(int64_t value) {
    // The range is checked in 64 bits before narrowing; zero, negative and oversized values leave
    // the field open for a later one.
    if (track == 0 && value > 0 && value <= std::numeric_limits<int32_t>::max()) track = static_cast<int>(value);
}

void TagSet::setDiscIfUnset(int64_t value) {
    if (disc == 0 && value > 0 && value <= std::numeric_limits<int32_t>::max()) disc = static_cast<int>(value);
}

void TagSet::apply(std::string_view rawKey, std::string_view rawValue) {
    const std::string_view value = trimUnicodeSpace(rawValue);
    if (value.empty()) return;
    const std::string key = upperKey(rawKey);
    // The gain branches assign unconditionally, so a later value that parseGain() refuses also
    // clears an earlier gain. The picture branch only records that a picture was seen.
    if (key == "TITLE") setText(title, value);
    else if (key == "ARTIST") setText(artist, value);
    else if (key == "ALBUM") setText(album, value);
    else if (key == "ALBUMARTIST" || key == "ALBUM ARTIST" || key == "ALBUM_ARTIST") setText(albumArtist, value);
    else if (key == "GENRE") setText(genre, value);
    else if (key == "DATE" || key == "YEAR") setNumber(year, value);
    else if (key == "ORIGINALDATE" || key == "ORIGINALYEAR") setNumber(originalYear, value);
    else if (key == "TRACKNUMBER" || key == "TRACK") setNumber(track, value);
    else if (key == "DISCNUMBER" || key == "DISC") setNumber(disc, value);
    else if (key == "REPLAYGAIN_TRACK_GAIN") rgTrack = parseGain(value);
    else if (key == "REPLAYGAIN_ALBUM_GAIN") rgAlbum = parseGain(value);
    else if (key == "METADATA_BLOCK_PICTURE" || key == "COVERART") hasPicture = true;
    else if (key == "SYNCEDLYRICS" || key == "LYRICS" || key == "UNSYNCEDLYRICS" || key == "UNSYNCED LYRICS")
        lyrics.emplace_back(value);
}

}  // namespace quavel
