/*
 * Checks text search over a small track list, from the text stored for one track up to the
 * filtered tracks and albums. library() supplies four tracks, a SearchIndex built from them holds
 * one folded string per id, and LibraryQueries matches the words of a query against those strings.
 * StatsFixture is passed along because filteredTracks also serves the smart lists; with
 * std::nullopt as the list, the query alone decides. Results are compared as sequences, so order
 * is pinned as well as membership.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Library/LibraryQueries.h"
#include "Library/SearchIndex.h"
#include "StatsFixture.h"

namespace quavel {
namespace {

Track song(int64_t id, std::string title, std::string artist, std::string album, std::string genre, std::string path) {
    Track t;
    t.id = id;
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.genre = std::move(genre);
    t.path = std::move(path);
    return t;
}

// Ids are the position plus one, so textAt(3) and text(4) mean the same track. The tests use both
// forms; keep the two in step when adding a track.
TrackList library() {
    return std::make_shared<const std::vector<Track>>(std::vector<Track>{
        song(1, "Canción", "Zoë", "Marazul", "Pop", "/m/x/01 canción.flac"),
        song(2, "Éxitos 2 (live)", "Los Ríos", "Directo", "Rock", "/m/y/02.mp3"),
        song(3, "Ñandú", "Straße", "", "Folk", "/m/z/Tema.FLAC"),
        song(4, "ＡＢＣ", "", "", "", "/m/w/04.ogg"),
    });
}

std::vector<int64_t> ids(const std::vector<Track>& tracks) {
    std::vector<int64_t> out;
    for (const Track& t : tracks) out.push_back(t.id);
    return out;
}

TEST(SearchIndex, StoresTheFoldedJoinedFields) {
    const SearchIndex index(library());
    // The double space before "pop" comes from a joined field between album and genre that song()
    // leaves empty. Track 3 has no album either, hence three spaces before "folk".
    EXPECT_EQ(index.text(1), "cancion zoe marazul  pop 01 cancion.flac");
    // Empty fields still leave their space; the whole file name counts.
    EXPECT_EQ(index.text(3), "nandu strasse   folk tema.flac");
    EXPECT_EQ(index.textAt(3), "ａｂｃ     04.ogg");  // widths are not folded
    EXPECT_EQ(index.text(99), "");
}

TEST(Search, FoldedWordsMustAllOccur) {
    const SearchIndex index(library());
    test::StatsFixture stats;
    // The row with a NUL passes the length 9 because a plain literal would end at the NUL and
    // leave "mp3", which finds track 2.
    struct Row {
        std::string query;
        std::vector<int64_t> found;
    } rows[] = {
        {"", {1, 2, 3, 4}},
        {"   ", {1, 2, 3, 4}},  // no words: everything
        {"cancion", {1}},
        {"CANCIÓN", {1}},
        {"ÉXITOS 2", {2}},
        {"2  éxitos ", {2}},     // any order, repeated spaces
        {"azul", {1}},           // inside a word
        {"ñandu strasse", {3}},
        {"STRASSE", {3}},
        {"abc", {}},             // full-width letters stay distinct
        {"ＡＢＣ", {4}},
        {"pop zoe", {1}},
        {"pop rios", {}},
        {"flac", {1, 3}},         // the file name, extension included
        {"cancion\tpop", {}},     // a tab does not separate words
        {"zoe marazul pop", {1}},
        {"x/01", {}},             // folders are not searched
        {std::string("mp3\0nandu", 9), {}},  // never across the end of one track's text
    };
    for (const Row& row : rows)
        EXPECT_EQ(ids(LibraryQueries::filteredTracks(index, row.query, std::nullopt, stats.stats, stats.now)), row.found)
            << "query \"" << row.query << "\"";
}

TEST(Search, TracksSharingAnIdShareTheLaterText) {
    const auto list = std::make_shared<const std::vector<Track>>(std::vector<Track>{
        song(7, "Primero", "", "", "", "/m/a.flac"),
        song(8, "Otro", "", "", "", "/m/b.flac"),
        song(7, "Segundo", "", "", "", "/m/c.flac"),
    });
    const SearchIndex index(list);
    test::StatsFixture stats;
    const auto found = LibraryQueries::filteredTracks(index, "segundo", std::nullopt, stats.stats, stats.now);
    // Text is looked up by id, so both tracks with id 7 are judged by the later one's text.
    // "segundo" therefore finds two tracks, and "primero" none, although one title has it.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].title, "Primero");
    EXPECT_EQ(found[1].title, "Segundo");
    EXPECT_TRUE(LibraryQueries::filteredTracks(index, "primero", std::nullopt, stats.stats, stats.now).empty());
}

TEST(Search, FilteredAlbumsKeepAlbumOrder) {
    const TrackList list = library();
    const SearchIndex index(list);
    const auto albums = LibraryQueries::groupAlbums(list);
    // Tracks 3 and 4 have no album title, yet four tracks still give four albums.
    ASSERT_EQ(albums.size(), 4u);
    EXPECT_EQ(LibraryQueries::filteredAlbums(albums, index, ""), albums);
    EXPECT_EQ(LibraryQueries::filteredAlbums(albums, index, "  "), albums);
    // Albums are matched through their tracks' text: "flac" occurs only in the file names of
    // tracks 1 and 3.
    const auto flac = LibraryQueries::filteredAlbums(albums, index, "flac");
    ASSERT_EQ(flac.size(), 2u);
    EXPECT_EQ(flac[0].artist(), "Straße");  // "straße" < "zoë"
    EXPECT_EQ(flac[1].artist(), "Zoë");
    EXPECT_TRUE(LibraryQueries::filteredAlbums(albums, index, "nada").empty());
}

TEST(Search, EmptyIndex) {
    const SearchIndex index;
    test::StatsFixture stats;
    EXPECT_TRUE(LibraryQueries::filteredTracks(index, "a", std::nullopt, stats.stats, stats.now).empty());
    EXPECT_TRUE(LibraryQueries::filteredTracks(index, "", SmartList::lossy, stats.stats, stats.now).empty());
}

}  // namespace
}  // namespace quavel
