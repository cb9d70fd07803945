// The look-ups the library model keeps beside its albums and search index.

#include <gtest/gtest.h>

#include "Library/LibraryIndex.h"
#include "Records/AlbumKey.h"

using namespace quavel;

namespace {

// The title carries the id, so a search for one title can single out one track. Everything not set
// here, such as the year, keeps its default.
Track t(int64_t id, const std::string& path, const std::string& artist, const std::string& album) {
    Track x;
    x.id = id;
    x.path = path;
    x.artist = artist;
    x.album = album;
    x.title = "Canción " + std::to_string(id);
    return x;
}

}  // namespace

TEST(LibraryIndex, LooksUpAlbumsByKeyAndTracksByPathWhereTheFirstWins) {
    // Ids 1 and 3 share a path but differ in artist and album, so they clash in the path look-up
    // alone.
    const auto list = std::make_shared<const std::vector<Track>>(std::vector<Track>{
        t(1, "/M/a.flac", "Eva", "Dos"), t(2, "/M/b.flac", "Ana", "Uno"), t(3, "/M/a.flac", "Ana", "Uno")});
    const auto index = LibraryIndex::build(list);
    EXPECT_EQ(index.tracks, list);  // the list itself, not a copy
    ASSERT_EQ(index.albums.size(), 2u);
    // The map's values are positions in index.albums, so they hold only while that vector keeps
    // its order.
    for (size_t i = 0; i < index.albums.size(); ++i) EXPECT_EQ(index.albumByKey.at(index.albums[i].id()), i);
    EXPECT_EQ(index.albums[index.albumByKey.at(albumKey((*list)[2]))].title(), "Uno");
    // Position 0 stands for id 1; id 3, at position 2, does not replace it, which leaves two paths
    // for three tracks.
    EXPECT_EQ(index.trackByPath.at("/M/a.flac"), 0u);
    EXPECT_EQ(index.trackByPath.size(), 2u);
    // The query has no accent while the title is "Canción 3", and the track is found although its
    // path belongs to id 1.
    EXPECT_TRUE(index.search.search("cancion 3").forId(3));

    // A null list still yields a list that can be dereferenced.
    const auto empty = LibraryIndex::build(nullptr);
    EXPECT_TRUE(empty.tracks->empty());
    EXPECT_TRUE(empty.albums.empty());
    EXPECT_TRUE(empty.albumByKey.empty());
}

TEST(LibraryIndex, KeepsEachTracksAlbumAndTheFoldedAlbumAndArtistTexts) {
    // Interleaved albums, listed in another order than the tracks come.
    const auto list = std::make_shared<const std::vector<Track>>(std::vector<Track>{
        t(1, "/M/1.flac", "Óscar", "Zumo"), t(2, "/M/2.flac", "Ana", "Érase"), t(3, "/M/3.flac", "Óscar", "Zumo"),
        t(4, "/M/4.flac", "Ana", "Uno"), t(5, "/M/5.flac", "Ana", "Érase")});
    const auto index = LibraryIndex::build(list);
    ASSERT_EQ(index.albums.size(), 3u);
    // Runs parallel to the track list: entry p is a position in index.albums. With the albums
    // sorted as Érase, Uno, Zumo, the five tracks give 2, 0, 2, 1, 0.
    ASSERT_EQ(index.albumOfTrack.size(), list->size());
    for (size_t p = 0; p < list->size(); ++p)
        EXPECT_EQ(index.albums[index.albumOfTrack[p]].id(), albumKey((*list)[p])) << p;

    std::vector<std::string> albums, artists;
    for (const Album& a : index.albums) albums.push_back(a.title());
    for (const auto& a : index.artists) artists.push_back(a.name);
    EXPECT_EQ(albums, (std::vector<std::string>{"Érase", "Uno", "Zumo"}));
    // Each text is the folded title, a space and the folded artist, at the same position as its
    // album.
    EXPECT_EQ(index.albumTexts, (std::vector<std::string>{"erase ana", "uno ana", "zumo oscar"}));
    EXPECT_EQ(artists, (std::vector<std::string>{"Ana", "Óscar"}));
    EXPECT_EQ(index.artistTexts, (std::vector<std::string>{"ana", "oscar"}));
}
