#include "Library/ArtistTracks.h"

#include "Library/CoverImage.h"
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

namespace {

// The track of `tracks` whose cover shows: one with a picture of its own,
// else the first when its folder holds a picture; nothing without a cover.
std::optional<Track> covered(const std::vector<const Track*>& tracks) {
    for (const Track* t : tracks)
        if (t->hasArt) return *t;
    if (tracks.empty()) return std::nullopt;
    const std::string& path = tracks.front()->path;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && CoverImage::folderHasImage(slash == 0 ? "/" : path.substr(0, slash)))
        return *tracks.front();
    return std::nullopt;
}

}  // namespace

std::optional<Track> picture(std::string_view folded, const std::vector<Album>& albums) {
    FoldCache folds;
    // Their own albums first, then their tracks on the others; in each, the
    // first that has a cover, else the first at all (the placeholder shows).
    std::vector<std::vector<const Track*>> own, guest;
    for (const Album& a : albums) {
        const bool theirs = folds.fold(a.artist()) == folded;
        std::vector<const Track*> tracks;
        for (const Track& t : a.tracks())
            if (theirs || folds.fold(t.displayArtist()) == folded) tracks.push_back(&t);
        if (!tracks.empty()) (theirs ? own : guest).push_back(std::move(tracks));
    }
    for (const auto* list : {&own, &guest}) {
        for (const auto& tracks : *list)
            if (auto track = covered(tracks)) return track;
        if (!list->empty()) return *list->front().front();
    }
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
