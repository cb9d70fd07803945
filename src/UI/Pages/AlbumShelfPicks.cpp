#include "UI/Pages/AlbumShelfPicks.h"

#include <algorithm>

#include "Platform/Fnv.h"
#include "Platform/Text.h"

namespace quavel::AlbumShelfPicks {

std::vector<Album> discography(const Album& album, const std::vector<Album>& albums) {
    std::vector<Album> out;
    for (const Album& a : albums)
        if (a.artist() == album.artist() && a.id() != album.id()) out.push_back(a);
    std::stable_sort(out.begin(), out.end(), [](const Album& x, const Album& y) { return x.year() < y.year(); });
    return out;
}

std::string mainGenre(std::string_view genre) {
    std::string_view piece = genre;
    size_t start = genre.find_first_not_of(";/,|");
    if (start != std::string_view::npos) {
        const size_t end = genre.find_first_of(";/,|", start);
        piece = genre.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    const size_t first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = piece.find_last_not_of(" \t");
    return std::string(piece.substr(first, last - first + 1));
}

std::string mainGenre(const Album& album) {
    return album.tracks().empty() ? std::string() : mainGenre(album.tracks().front().genre);
}

std::vector<Album> shuffledStable(std::vector<Album> albums, std::string_view seed) {
    const uint64_t base = fnv1a64(seed);
    std::vector<std::pair<uint64_t, size_t>> keys;
    keys.reserve(albums.size());
    for (size_t i = 0; i < albums.size(); ++i) {
        uint64_t h = base;
        for (const char c : albums[i].id()) {
            h ^= uint64_t(static_cast<unsigned char>(c));
            h *= 0x100000001b3ull;
        }
        keys.emplace_back(h, i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Album> out;
    out.reserve(albums.size());
    for (const auto& k : keys) out.push_back(std::move(albums[k.second]));
    return out;
}

std::vector<Album> sameGenre(const Album& album, const std::vector<Album>& albums) {
    const std::string genre = mainGenre(album);
    if (genre.empty()) return {};
    const std::string key = Text::foldCase(genre);
    std::vector<Album> out;
    for (const Album& a : albums)
        if (a.artist() != album.artist() && Text::foldCase(mainGenre(a)) == key) out.push_back(a);
    out = shuffledStable(std::move(out), album.id());
    if (out.size() > kSameGenre) out.resize(kSameGenre);
    return out;
}

}  // namespace quavel::AlbumShelfPicks
