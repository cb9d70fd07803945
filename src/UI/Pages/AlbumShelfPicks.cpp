/*
 * Chooses albums for the two shelves from the whole library, returning copies so that the library
 * is left as it was. The genre shelf compares the main genre of each album's first track and
 * orders the matches by a hash over the page album's id and the candidate's id. That order looks
 * random yet repeats exactly, as no clock or random source takes part. The genre helpers work on
 * string views, so scanning a large library does not allocate a string per album.
 */
#include "UI/Pages/AlbumShelfPicks.h"

#include <algorithm>
#include <cctype>

#include "Platform/Fnv.h"
#include "Platform/Text.h"

namespace quavel::AlbumShelfPicks {

// The artist must match exactly, letter case included, and the album itself is left out by id.
// Albums of the same year keep their library order, and those with a year below 1 come first.
std::vector<Album> discography(const Album& album, const std::vector<Album>& albums) {
    std::vector<Album> out;
    for (const Album& a : albums)
        if (a.artist() == album.artist() && a.id() != album.id()) out.push_back(a);
    std::stable_sort(out.begin(), out.end(), [](const Album& x, const Album& y) { return x.year() < y.year(); });
    return out;
}

namespace {

// The first piece of a genre tag, trimmed, as a view into it.
std::string_view mainGenreOf(std::string_view genre) {
    std::string_view piece = genre;
    // Leading separators are skipped, so ";Rock / Pop" starts at "R", ends before "/" and is
    // trimmed to "Rock".
    size_t start = genre.find_first_not_of(";/,|");
    if (start != std::string_view::npos) {
        const size_t end = genre.find_first_of(";/,|", start);
        piece = genre.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    const size_t first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = piece.find_last_not_of(" \t");
    return piece.substr(first, last - first + 1);
}

// The view points into the first track's genre, so the album must outlive it.
std::string_view mainGenreOf(const Album& album) {
    return album.tracks().empty() ? std::string_view() : mainGenreOf(album.tracks().front().genre);
}

}  // namespace

std::string mainGenre(std::string_view genre) { return std::string(mainGenreOf(genre)); }

std::string mainGenre(const Album& album) { return std::string(mainGenreOf(album)); }

namespace {

// FNV-1a continued from `h` over the bytes of `text`.
uint64_t continued(uint64_t h, std::string_view text) {
    for (const char c : text) {
        // Without the cast to unsigned char, a byte above 0x7F could be sign-extended and flip the
        // upper bits too, giving a different hash on platforms where char is signed.
        h ^= uint64_t(static_cast<unsigned char>(c));
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace

std::vector<Album> shuffledStable(std::vector<Album> albums, std::string_view seed) {
    // The seed is hashed once and continued with each id, which equals hashing the two joined
    // together.
    const uint64_t base = fnv1a64(seed);
    // Key, then input position: sorting the pairs is the stable sort by key.
    std::vector<std::pair<uint64_t, size_t>> keys;
    keys.reserve(albums.size());
    for (size_t i = 0; i < albums.size(); ++i) keys.emplace_back(continued(base, albums[i].id()), i);
    std::sort(keys.begin(), keys.end());
    std::vector<Album> out;
    out.reserve(albums.size());
    // Each position occurs once among the keys, so no album is moved from twice.
    for (const auto& k : keys) out.push_back(std::move(albums[k.second]));
    return out;
}

namespace {

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Equal ignoring letter case; ASCII texts without a call into ICU.
bool sameIgnoringCase(std::string_view a, const std::string& foldedB, bool asciiB, std::string_view b) {
    if (asciiB && ascii(a))
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    return Text::foldCase(a) == foldedB;
}

}  // namespace

std::vector<Album> sameGenre(const Album& album, const std::vector<Album>& albums) {
    const std::string genre = mainGenre(album);
    // Without this, albums lacking a genre would all match each other.
    if (genre.empty()) return {};
    const std::string key = Text::foldCase(genre);
    const bool asciiKey = ascii(genre);
    const uint64_t base = fnv1a64(album.id());
    // Only the first kSameGenre of the order are shown: the rest need no sorting.
    std::vector<std::pair<uint64_t, size_t>> keys;
    for (size_t i = 0; i < albums.size(); ++i) {
        const Album& a = albums[i];
        // Excluding the artist also excludes the page's own album, so no check by id is needed.
        if (a.artist() != album.artist() && sameIgnoringCase(mainGenreOf(a), key, asciiKey, genre))
            keys.emplace_back(continued(base, a.id()), i);
    }
    // Keeps the sort's middle within the vector when there are fewer matches than places: 5
    // matches show 5, and 40 show the 14 with the lowest keys.
    const size_t shown = std::min(kSameGenre, keys.size());
    std::partial_sort(keys.begin(), keys.begin() + std::ptrdiff_t(shown), keys.end());
    std::vector<Album> out;
    out.reserve(shown);
    for (size_t i = 0; i < shown; ++i) out.push_back(albums[keys[i].second]);
    return out;
}

}  // namespace quavel::AlbumShelfPicks
