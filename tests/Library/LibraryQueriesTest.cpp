/*
 * Checks how a flat track list becomes sorted albums, and how artists are then derived from those
 * albums rather than from the tracks. Tracks are built by hand, frozen in a shared list and passed
 * to groupAlbums, which gathers them by albumKey and orders both the albums and the tracks inside
 * them. The artist queries take that result as their input, so their expectations depend on the
 * grouping too. Keys and names of tracks without an artist use translated text, so the tests that
 * meet them set the language first.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Library/LibraryQueries.h"
#include "Platform/Text.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using LibraryQueries::albumKey;
using LibraryQueries::groupAlbums;

// Year, disc and track number stay at their defaults. Tests that need them set them afterwards by
// position, where id n sits at index n - 1.
Track tagged(int64_t id, std::string path, std::string artist, std::string album, std::string albumArtist = {}) {
    Track t;
    t.id = id;
    t.path = std::move(path);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.albumArtist = std::move(albumArtist);
    return t;
}

// The vector is moved into a const list, so nothing can alter the tracks under the albums that
// refer to them. An empty vector gives an empty list, which is not the same input as a null
// pointer.
TrackList share(std::vector<Track> tracks) { return std::make_shared<const std::vector<Track>>(std::move(tracks)); }

// Keeps the album's own order, so comparing the result checks both which tracks belong and how
// they are sorted.
std::vector<int64_t> ids(const Album& album) {
    std::vector<int64_t> out;
    for (const Track& t : album.tracks()) out.push_back(t.id);
    return out;
}

TEST(AlbumKey, ArtistPartUnitSeparatorAlbumPartLowerCased) {
    test::ScopedLanguage spanish("es");
    struct Row {
        Track track;
        // The expected literals are split after \x1f because a hex escape takes in every hex digit
        // that follows: written in one piece, "\x1fdisco" would begin with the escape \x1fd.
        std::string key;
    } rows[] = {
        {tagged(1, "/m/x/a.flac", "Solo", "Disco", "Varios"), "varios\x1f" "disco"},
        {tagged(2, "/m/x/a.flac", "Los Ríos", "MAR AZUL"), "los ríos\x1f" "mar azul"},
        // Only lower-cased: accents, widths and spaces stay.
        {tagged(3, "/m/x/a.flac", "Los Rios", " Río Lento "), "los rios\x1f río lento "},
        {tagged(4, "/m/x/a.flac", "ＡＢ", "Ω"), "ａｂ\x1f" "ω"},
        // No album tag: the folder's name; no artist at all: the translated fallback.
        {tagged(5, "/música/Cinta Vieja/01.flac", "", ""), "artista desconocido\x1f" "cinta vieja"},
        {tagged(6, "/m/Álbum/01.flac", "", "", "ZOË"), "zoë\x1f" "álbum"},
    };
    for (const Row& row : rows) EXPECT_EQ(albumKey(row.track), row.key) << row.track.id;

    // The same track now gets another key: the fallback name is looked up when the key is made, so
    // the key of a track without any artist is comparable only within one language.
    test::ScopedLanguage english("en");
    EXPECT_EQ(albumKey(rows[4].track), "unknown artist\x1f" "cinta vieja");
}

TEST(GroupAlbums, MergesKeysThatDifferOnlyInCaseTakingNamesFromTheFirstTrack) {
    std::vector<Track> tracks{
        tagged(1, "/m/b/02.flac", "los ríos", "MAR AZUL"),
        tagged(2, "/m/a/05.flac", "Los Ríos", "Mar Azul"),
        tagged(3, "/m/c/01.flac", "Los Rios", "Mar Azul"),
    };
    // These numbers put id 2 ahead of id 1, against the list order. The names expected below are
    // those of id 2, so "first track" means first after sorting, not first in the list.
    tracks[0].trackNo = 2;
    tracks[1].trackNo = 1;
    // Only id 1 has a year, and it ends up second in its album, so the year cannot come from the
    // first track alone.
    tracks[0].year = 1994;
    const auto albums = groupAlbums(share(tracks));
    ASSERT_EQ(albums.size(), 2u);
    // "los rios" sorts before "los ríos" (code points: i < í).
    EXPECT_EQ(albums[0].artist(), "Los Rios");
    EXPECT_EQ(albums[1].artist(), "Los Ríos");
    EXPECT_EQ(albums[1].title(), "Mar Azul");
    // The id is the lower-cased key, while artist and title keep the spelling of the tag.
    EXPECT_EQ(albums[1].id(), "los ríos\x1f" "mar azul");
    EXPECT_EQ(ids(albums[1]), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(albums[1].year(), 1994);  // the largest year, 0 counting as none
}

TEST(GroupAlbums, CompilationsFoldersAndUnknownArtists) {
    test::ScopedLanguage spanish("es");
    // Ids 1 and 2 share the key of "Varios", while ids 3 and 4 get one key each from their own
    // artist. For ids 5 and 6 only the last folder name enters the key, so disk1 and disk2 make no
    // difference.
    std::vector<Track> tracks{
        // One compilation through its album artist…
        tagged(1, "/m/comp/01.flac", "Ana", "Éxitos", "Varios"),
        tagged(2, "/m/comp/02.flac", "Bea", "Éxitos", "Varios"),
        // …and the same tracks without it split per artist.
        tagged(3, "/m/comp2/01.flac", "Ana", "Éxitos"),
        tagged(4, "/m/comp2/02.flac", "Bea", "Éxitos"),
        // Two folders named alike, same artist, no album tag: one album.
        tagged(5, "/m/disk1/Sesiones/01.flac", "Ana", ""),
        tagged(6, "/m/disk2/Sesiones/01.flac", "Ana", ""),
        tagged(7, "/m/nadie/01.flac", "", ""),
    };
    const auto albums = groupAlbums(share(tracks));
    std::vector<std::pair<std::string, std::vector<int64_t>>> got;
    // Joining names and ids lets one comparison cover the album order, the names shown and the
    // tracks in each album.
    for (const Album& a : albums) got.push_back({a.artist() + "/" + a.title(), ids(a)});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::vector<int64_t>>>{
                       // "Éxitos" is filed under E, before "Sesiones".
                       {"Ana/Éxitos", {3}},
                       {"Ana/Sesiones", {5, 6}},
                       {"Artista desconocido/nadie", {7}},
                       {"Bea/Éxitos", {4}},
                       {"Varios/Éxitos", {1, 2}},
                   }));
}

TEST(GroupAlbums, TrackOrderByDiscTrackThenPath) {
    std::vector<Track> tracks;
    struct Row {
        int64_t disc, no;
        const char* path;
    } rows[] = {{2, 1, "/m/a/d2t1.flac"}, {1, 2, "/m/a/d1t2.flac"}, {0, 0, "/m/a/zz.flac"},
                {0, 0, "/m/a/Zz.flac"},   {1, 1, "/m/a/d1t1.flac"}, {0, 0, "/m/a/é.flac"}};
    // Ids follow the rows from 1 to 6, so the expected ids can be read as row numbers.
    int64_t id = 1;
    for (const Row& r : rows) {
        Track t = tagged(id++, r.path, "A", "X");
        t.discNo = r.disc;
        t.trackNo = r.no;
        tracks.push_back(t);
    }
    // A missing number is 0 and sorts before disc 1: ids 4, 3 and 6 come first, then 5 and 2 from
    // disc 1, and last id 1, whose disc 2 outweighs its track number 1.
    const auto albums = groupAlbums(share(tracks));
    ASSERT_EQ(albums.size(), 1u);
    // Unnumbered tracks by path in code-point order: upper case first, accents last.
    EXPECT_EQ(ids(albums[0]), (std::vector<int64_t>{4, 3, 6, 5, 2, 1}));
}

TEST(GroupAlbums, AlbumOrderByArtistYearAndTitleAsNamesSort) {
    std::vector<Track> tracks{
        tagged(1, "/m/1/a.flac", "Zoë", "Uno"),       tagged(2, "/m/2/a.flac", "zoe", "Dos"),
        tagged(3, "/m/3/a.flac", "Élan", "Tres"),     tagged(4, "/m/4/a.flac", "beta", "b"),
        tagged(5, "/m/5/a.flac", "Beta", "A"),        tagged(6, "/m/6/a.flac", "beta", "Sin año"),
        tagged(7, "/m/7/a.flac", "Various Artists", "Cuatro"), tagged(8, "/m/8/a.flac", "Ólafur Snær", "Cinco"),
    };
    // Ids 4 and 5 share the year 2001 and id 6 has none. The expected run takes "beta", "Beta" and
    // "beta" in turn, which holds only if the artist's letter case does not decide before year and
    // title do.
    tracks[0].year = 1990;
    tracks[3].year = 2001;
    tracks[4].year = 2001;
    const auto albums = groupAlbums(share(tracks));
    std::vector<std::string> titles;
    for (const Album& a : albums) titles.push_back(a.title());
    // Beta's undated album first, then 2001 by title, case ignored; an accented
    // initial is filed under its letter ("Élan" under E, "Ólafur" under O, before
    // "Various"), and "zoe" comes before "zoë".
    EXPECT_EQ(titles, (std::vector<std::string>{"Sin año", "A", "b", "Tres", "Cinco", "Cuatro", "Dos", "Uno"}));

    // The artists list files the names by the same rule.
    std::vector<std::string> names;
    // Although their albums are interleaved above, "beta" and "Beta" remain separate entries here.
    for (const auto& artist : LibraryQueries::artists(albums)) names.push_back(artist.name);
    EXPECT_EQ(names, (std::vector<std::string>{"beta", "Beta", "Élan", "Ólafur Snær", "Various Artists", "zoe", "Zoë"}));
}

TEST(GroupAlbums, EmptyListHasNoAlbums) {
    EXPECT_TRUE(groupAlbums(share({})).empty());
    EXPECT_TRUE(groupAlbums(nullptr).empty());
}

TEST(GroupAlbums, AlbumsShareTheListInsteadOfCopyingIt) {
    const TrackList list = share({tagged(1, "/m/a/1.flac", "A", "X"), tagged(2, "/m/a/2.flac", "A", "X")});
    const auto albums = groupAlbums(list);
    ASSERT_EQ(albums.size(), 1u);
    // Equal addresses show that the album reads the track from the list itself; equal values would
    // also pass for a copy.
    EXPECT_EQ(&albums[0].tracks()[0], &(*list)[0]);
}

TEST(Artists, GroupsByExactTextAndOrdersByYear) {
    std::vector<Track> tracks{
        tagged(1, "/m/1/a.flac", "los ríos", "B"), tagged(2, "/m/2/a.flac", "Los Ríos", "C"),
        tagged(3, "/m/3/a.flac", "Los Ríos", "A"), tagged(4, "/m/4/a.flac", "beta", "X"),
        tagged(5, "/m/5/a.flac", "Alfa", "Y"),
    };
    // The years run against the titles: C is from 1990 and A from 2000, so sorting by title would
    // give A before C.
    tracks[1].year = 1990;
    tracks[2].year = 2000;
    const auto artists = LibraryQueries::artists(groupAlbums(share(tracks)));
    ASSERT_EQ(artists.size(), 4u);
    EXPECT_EQ(artists[0].name, "Alfa");
    EXPECT_EQ(artists[1].name, "beta");
    // The two spellings stay two artists; their relative order is not fixed.
    std::vector<std::string> rest{artists[2].name, artists[3].name};
    // Sorting removes the unspecified order before comparing; the capital L sorts before the small
    // one.
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"Los Ríos", "los ríos"}));
    // Either position may hold the capitalised spelling, so it is picked by name.
    const auto& losRios = artists[2].name == "Los Ríos" ? artists[2] : artists[3];
    ASSERT_EQ(losRios.albums.size(), 2u);
    EXPECT_EQ(losRios.albums[0].title(), "C");  // 1990
    EXPECT_EQ(losRios.albums[1].title(), "A");  // 2000
}

TEST(Artists, AnArtistHeardOnlyOnACompilationIsListedWithIt) {
    std::vector<Track> tracks{
        tagged(1, "/m/v/1.flac", "Kai", "Éxitos", "Varios"), tagged(2, "/m/v/2.flac", "Lu", "Éxitos", "Varios"),
        tagged(3, "/m/v/3.flac", "Kai", "Éxitos", "Varios"), tagged(4, "/m/l/1.flac", "Lu", "Sola"),
    };
    // Lu's own album gets 1990, and the compilation gets 2001 from its first track alone. By title
    // "Éxitos" would precede "Sola", so the order expected for Lu comes from the years.
    tracks[3].year = 1990;
    tracks[0].year = 2001;
    const auto albums = groupAlbums(share(tracks));
    std::vector<std::string> names, counts;
    for (const auto& a : LibraryQueries::artists(albums)) {
        names.push_back(a.name);
        std::string titles;
        for (const Album& album : a.albums) titles += album.title() + ";";
        // Each title ends in a semicolon, so an album listed twice would show: Kai has two tracks
        // on the compilation, yet "Éxitos;" appears once.
        counts.push_back(titles);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Kai", "Lu", "Varios"}));
    EXPECT_EQ(counts, (std::vector<std::string>{"Éxitos;", "Sola;Éxitos;", "Éxitos;"}));

    // Every count of an artist's albums reads the same list: their own and
    // those they appear on, letter case and accents aside, by year.
    const auto names2 = LibraryQueries::foldedNames(albums);
    // The name is folded before the call, and names2 comes from the same albums that are passed
    // with it. "lú" folds to "lu" and so reaches both albums with Lu.
    const auto titles = [&](const std::string& name) {
        std::vector<std::string> out;
        for (const Album& a : LibraryQueries::albumsBy(Text::fold(name), albums, names2)) out.push_back(a.title());
        return out;
    };
    EXPECT_EQ(titles("KAI"), (std::vector<std::string>{"Éxitos"}));
    EXPECT_EQ(titles("lú"), (std::vector<std::string>{"Sola", "Éxitos"}));
    // No track has "Varios" as its artist, so this match comes from the album artist.
    EXPECT_EQ(titles("varios"), (std::vector<std::string>{"Éxitos"}));
    EXPECT_TRUE(titles("Nadie").empty());
}

}  // namespace
}  // namespace quavel
