#include "Library/LibraryIndex.h"

#include <algorithm>

#include "Model/Records/CanonicalText.h"
#include "Platform/Text.h"

namespace quavel {

namespace {

std::string fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Code-point order after canonical normalisation (UTF-8 byte order is code-point order).
bool pathLess(const Track& a, const Track& b) { return canonical::form(a.path) < canonical::form(b.path); }

struct Group {
    std::string key;
    std::vector<uint32_t> members;  // positions in the track list, in list order
};

}  // namespace

std::string albumKey(const Track& track) {
    return Text::lower(track.effectiveAlbumArtist() + '\x1f' + track.displayAlbum());
}

std::string searchText(const Track& track) {
    std::string text;
    text.reserve(track.title.size() + track.artist.size() + track.album.size() + track.albumArtist.size() +
                 track.genre.size() + 64);
    for (const std::string* field : {&track.title, &track.artist, &track.album, &track.albumArtist, &track.genre}) {
        text += *field;
        text += ' ';
    }
    text += fileName(track.path);
    return Text::fold(text);
}

LibraryIndex LibraryIndex::build(TrackList list) {
    LibraryIndex index;
    if (!list) list = std::make_shared<const std::vector<Track>>();
    index.tracks = list;
    const std::vector<Track>& tracks = *list;

    index.searchIndex.reserve(tracks.size());
    index.trackByPath.reserve(tracks.size());
    std::unordered_map<std::string, size_t> groupOf;
    std::vector<Group> groups;
    for (uint32_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        index.searchIndex[t.id] = searchText(t);
        index.trackByPath.emplace(t.path, i);
        std::string key = albumKey(t);
        auto [it, fresh] = groupOf.emplace(key, groups.size());
        if (fresh) groups.push_back({std::move(key), {}});
        groups[it->second].members.push_back(i);
    }

    struct Sortable {
        std::string artist, title;  // lower-cased for the album order
        int64_t year;
        Album album;
    };
    std::vector<Sortable> sortable;
    sortable.reserve(groups.size());
    for (auto& g : groups) {
        std::stable_sort(g.members.begin(), g.members.end(), [&](uint32_t x, uint32_t y) {
            const Track& a = tracks[x];
            const Track& b = tracks[y];
            if (a.discNo != b.discNo) return a.discNo < b.discNo;
            if (a.trackNo != b.trackNo) return a.trackNo < b.trackNo;
            return pathLess(a, b);
        });
        const Track& first = tracks[g.members.front()];
        int64_t year = 0;
        for (uint32_t m : g.members) year = std::max(year, tracks[m].year);
        Album album(g.key, first.displayAlbum(), first.effectiveAlbumArtist(), year, list, std::move(g.members));
        sortable.push_back({canonical::form(Text::lower(album.artist())), canonical::form(Text::lower(album.title())), year,
                            std::move(album)});
    }
    std::stable_sort(sortable.begin(), sortable.end(), [](const Sortable& a, const Sortable& b) {
        if (a.artist != b.artist) return a.artist < b.artist;
        if (a.year != b.year) return a.year < b.year;
        return a.title < b.title;
    });
    index.albums.reserve(sortable.size());
    index.albumByKey.reserve(sortable.size());
    for (auto& s : sortable) {
        index.albumByKey.emplace(s.album.id(), index.albums.size());
        index.albums.push_back(std::move(s.album));
    }
    return index;
}

}  // namespace quavel
