/*
 * Derives the index in dependent steps: the track list is settled first, the albums are grouped
 * from it, and the artists, folded texts and look-ups are then read from those albums. The
 * look-ups store plain positions, so neither the tracks nor the albums may be reordered once they
 * are filled.
 */
#include "Library/LibraryIndex.h"

#include "Platform/Text.h"

namespace quavel {

LibraryIndex LibraryIndex::build(TrackList list) {
    LibraryIndex index;
    // A null list leaves the empty default in place, so the dereference below stays valid.
    if (list) index.tracks = std::move(list);
    index.albums = LibraryQueries::groupAlbums(index.tracks);
    index.search = SearchIndex(index.tracks);
    index.artists = LibraryQueries::artists(index.albums);
    index.albumTexts.reserve(index.albums.size());
    for (const Album& album : index.albums) index.albumTexts.push_back(Text::fold(album.title() + " " + album.artist()));
    index.artistTexts.reserve(index.artists.size());
    for (const auto& artist : index.artists) index.artistTexts.push_back(Text::fold(artist.name));
    index.albumNames = LibraryQueries::foldedNames(index.albums);
    index.albumByKey.reserve(index.albums.size());
    for (size_t i = 0; i < index.albums.size(); ++i) index.albumByKey.emplace(index.albums[i].id(), i);
    const std::vector<Track>& tracks = *index.tracks;
    // Every track is in exactly one album, whose track views point into the same list.
    index.albumOfTrack.assign(tracks.size(), 0);
    // A track's address minus the start of the list is its position: the third track gives 2.
    for (size_t a = 0; a < index.albums.size(); ++a)
        for (const Track& t : index.albums[a].tracks()) index.albumOfTrack[size_t(&t - tracks.data())] = uint32_t(a);
    index.trackByPath.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) index.trackByPath.emplace(tracks[i].path, i);
    return index;
}

}  // namespace quavel
