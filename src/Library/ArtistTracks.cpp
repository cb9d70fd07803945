#include "Library/ArtistTracks.h"

#include "Library/FoldCache.h"
#include "Library/LibraryQueries.h"
#include "Platform/Text.h"

namespace quavel::ArtistTracks {

void each(std::string_view folded, const std::vector<Album>& albums, const std::function<void(const Track&)>& visit) {
    FoldCache folds;
    for (const Album& a : albums) {
        const bool theirs = folds.fold(a.artist()) == folded;
        for (const Track& t : a.tracks())
            if (theirs || folds.fold(t.displayArtist()) == folded) visit(t);
    }
}

std::optional<Track> picture(std::string_view folded, const std::vector<Album>& albums) {
    FoldCache folds;
    for (const Album& a : albums)
        if (!a.tracks().empty() && folds.fold(a.artist()) == folded) return a.tracks().front();
    for (const Album& a : albums)
        for (const Track& t : a.tracks())
            if (folds.fold(t.displayArtist()) == folded) return t;
    return std::nullopt;
}

std::unordered_map<std::string, std::optional<Track>> pictures(const std::vector<std::string>& names,
                                                               const std::vector<Album>& albums) {
    std::unordered_map<std::string, std::optional<Track>> out;
    if (names.empty()) return out;
    const auto folded = LibraryQueries::foldedNames(albums);
    for (const std::string& name : names) {
        if (out.contains(name)) continue;
        const std::string key = Text::fold(name);
        out[name] = picture(key, LibraryQueries::albumsBy(key, albums, folded));
    }
    return out;
}

}  // namespace quavel::ArtistTracks
