/*
 * Derives one genre name per album from its first track's tag, then groups or filters albums by
 * that name. largest and albumsOf both get the name from ofAlbum, so a shelf's name given to
 * albumsOf selects the same albums that were counted for the shelf.
 */
#include "Library/Genres.h"

#include <algorithm>
#include <unordered_map>

#include "Platform/Trim.h"

namespace quavel::Genres {

std::string mainGenre(std::string_view genre) {
    constexpr std::string_view separators = ";/,|";
    size_t pos = 0;
    while (pos < genre.size()) {
        const size_t end = std::min(genre.find_first_of(separators, pos), genre.size());
        // An empty piece is skipped, so ";Rock" gives "Rock"; a blank one is taken and trimmed to
        // "".
        if (end > pos) return std::string(Trim::spaces(genre.substr(pos, end - pos)));
        pos = end + 1;
    }
    return std::string(Trim::spaces(genre));
}

std::string ofAlbum(const Album& album) {
    return album.tracks().empty() ? std::string() : mainGenre(album.tracks().front().genre);
}

std::vector<Shelf> largest(const std::vector<Album>& albums, size_t limit) {
    std::vector<Shelf> shelves;
    std::unordered_map<std::string, size_t> byName;
    for (const Album& album : albums) {
        std::string name = ofAlbum(album);
        if (name.empty()) continue;
        // The map holds indexes because push_back may move the shelves. It copies the name as its
        // key, which leaves the original free to be moved into the new shelf.
        auto [it, added] = byName.try_emplace(name, shelves.size());
        if (added) shelves.push_back({std::move(name), 0, {}});
        Shelf& shelf = shelves[it->second];
        if (++shelf.count <= kCovers) shelf.covers.push_back(album);
    }
    std::stable_sort(shelves.begin(), shelves.end(),
                     [](const Shelf& a, const Shelf& b) { return a.count > b.count; });
    if (shelves.size() > limit) shelves.resize(limit);
    return shelves;
}

std::vector<Album> albumsOf(const std::vector<Album>& albums, const std::string& genre) {
    std::vector<Album> out;
    for (const Album& album : albums)
        if (ofAlbum(album) == genre) out.push_back(album);
    return out;
}

}  // namespace quavel::Genres
