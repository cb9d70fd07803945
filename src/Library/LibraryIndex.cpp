#include "Library/LibraryIndex.h"

#include "Library/LibraryQueries.h"

namespace quavel {

LibraryIndex LibraryIndex::build(TrackList list) {
    LibraryIndex index;
    if (list) index.tracks = std::move(list);
    index.albums = LibraryQueries::groupAlbums(index.tracks);
    index.search = SearchIndex(index.tracks);
    index.albumByKey.reserve(index.albums.size());
    for (size_t i = 0; i < index.albums.size(); ++i) index.albumByKey.emplace(index.albums[i].id(), i);
    const std::vector<Track>& tracks = *index.tracks;
    index.trackByPath.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) index.trackByPath.emplace(tracks[i].path, i);
    return index;
}

}  // namespace quavel
