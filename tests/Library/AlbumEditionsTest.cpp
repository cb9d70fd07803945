/*
 * Checks how albums that are one record in different editions are recognised, labelled, listed and
 * grouped. The tests build on each other in that order: a title splits into a base title and an
 * edition label, the folded base title and artist form a key, and albums of one record are then
 * listed by editions() or merged by groupEditions(). Two helpers build the albums in memory, and
 * there is no fixture, so each test sets up its own input.
 */
#include <gtest/gtest.h>

#include "Library/AlbumEditions.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using namespace AlbumEditions;

Track flac(int64_t id, int64_t rate, int64_t bits) {
    Track t;
    t.id = id;
    t.codec = "FLAC";
    t.lossless = true;
    t.sampleRate = rate;
    t.bitDepth = bits;
    return t;
}

// Year 0 and an empty track list are the defaults, so a test names only what its case depends on.
// The default artist matters too: albums made without one share "Ana" and can therefore fall into
// the same record.
Album album(std::string title, std::string artist = "Ana", int64_t year = 0, std::vector<Track> tracks = {}) {
    return Album(artist + "\x1f" + title, std::move(title), std::move(artist), year, std::move(tracks));
}

TEST(AlbumEditions, BaseTitlesAndLabels) {
    test::ScopedLanguage spanish("es");
    struct Row {
        std::string title, base, label;
    } rows[] = {
        {"Night Songs (Remastered)", "Night Songs", "Remastered"},
        {"Night Songs", "Night Songs", "Original"},
        {"Live – 2009 Remaster", "Live", "2009 Remaster"},
        {"Album (Deluxe Edition) [24-bit/96kHz]", "Album", "Deluxe Edition · 24-bit/96kHz"},
        {"Harbour (2004 Remaster) [Mono]", "Harbour", "2004 Remaster · Mono"},
        {"Greatest Hits: Special Edition", "Greatest Hits: Special Edition", "Original"},
        {"Greatest Hits : Special Edition", "Greatest Hits", "Special Edition"},
        {"Supernova (Live)", "Supernova (Live)", "Original"},
        {"Night Songs [Super Deluxe]", "Night Songs", "Super Deluxe"},
        {"Album (96 kHz)", "Album", "96 kHz"},
        {"Album [192kHz]", "Album", "192kHz"},
        {"Harbour (20th Anniversary) - Deluxe", "Harbour", "20th Anniversary) - Deluxe"},
        // A marker inside the title: the label is the tail after as many characters as the base title has.
        {"Blue (Deluxe) Sessions", "Blue Sessions", "Sessions"},
        {"(Deluxe)", "", "Deluxe"},
        {"Canción (Edición Especial)", "Canción", "Edición Especial"},
        {"Disco — VERSIÓN mono", "Disco", "VERSIÓN mono"},
        {"Álbum (HiRes) ", "Álbum", "HiRes"},
        {"Álbum\t[hires]", "Álbum", "\t[hires"},  // the label trims only spaces, dashes, colons and brackets
        {"Mar (Remaster) — Parte 2", "Mar — Parte 2", "Parte 2"},
    };
    // Each title is checked twice, since the label depends on the base title's length. For "Blue
    // (Deluxe) Sessions" the base "Blue Sessions" has 13 characters; skipping 13 in the full title
    // passes "Blue (Deluxe)" and leaves " Sessions", trimmed to "Sessions".
    for (const Row& row : rows) {
        EXPECT_EQ(baseTitle(row.title), row.base) << row.title;
        EXPECT_EQ(editionLabel(album(row.title)), row.label) << row.title;
    }
}

TEST(AlbumEditions, KeysFoldTitleAndArtist) {
    EXPECT_EQ(editionKey(album("Canción", "Zoë Martín")), editionKey(album("CANCION (Deluxe)", "zoe martin")));
    // The exact key is pinned here: folded base title, \x1f, folded artist. The literal is split
    // because a hex escape takes in every hex digit after it, so an artist starting with a to f
    // would be swallowed.
    EXPECT_EQ(editionKey(album("Canción", "Zoë Martín")), "cancion\x1f" "zoe martin");
    EXPECT_NE(editionKey(album("Canción", "Zoë")), editionKey(album("Canción", "Ana")));
    // Both base titles are empty, so the keys differ in nothing and the two albums count as one
    // record.
    EXPECT_EQ(editionKey(album("(Deluxe)")), editionKey(album("[Remaster]")));
    EXPECT_EQ(editionKey(album("Blue (Deluxe) Sessions")), editionKey(album("Blue Sessions")));
}

TEST(AlbumEditions, EditionsOfAnAlbumByYearThenTitle) {
    const std::vector<Album> library{
        album("Night Songs (Remastered)", "Ana", 2011), album("Other", "Ana", 1990),
        album("Night Songs [Mono]", "Ana", 1994),        album("Night Songs", "Ana", 1994),
        album("Night Songs (Deluxe)", "Ana", 0),          album("Night Songs", "Bea", 1994),
    };
    std::vector<std::string> titles;
    // Year 0 sorts first, the two albums of 1994 are ordered by title, and 2011 comes last.
    // "Other" fails on the title and Bea's album on the artist.
    for (const Album& a : editions(library[0], library)) titles.push_back(a.title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Night Songs (Deluxe)", "Night Songs", "Night Songs [Mono]",
                                                "Night Songs (Remastered)"}));
    // An album with no other edition still lists itself, so the result is one entry and not empty.
    ASSERT_EQ(editions(library[1], library).size(), 1u);
    // An album outside the library still finds its editions there.
    EXPECT_EQ(editions(album("NIGHT SONGS (Hi-Res)", "ana", 2020), library).size(), 4u);
}

TEST(AlbumEditions, GroupsKeepInputOrderAndPickTheBestRepresentative) {
    EXPECT_TRUE(groupEditions({}).empty());
    const Album cd = album("Harbour", "Ana", 1990, {flac(1, 44100, 16), flac(2, 44100, 16)});
    const Album hiRes = album("Harbour (Remaster)", "Ana", 2010, {flac(3, 96000, 24)});
    const Album more = album("Harbour [Mono]", "Ana", 1991, {flac(4, 44100, 16), flac(5, 44100, 16), flac(6, 44100, 16)});
    const Album other = album("Sea", "Ana", 1995, {flac(7, 44100, 16)});
    const Album empty = album("Sea (Deluxe)", "Ana", 1996);

    auto summary = [](const std::vector<EditionGroup>& groups) {
        std::vector<std::pair<std::string, size_t>> out;
        for (const auto& g : groups) out.push_back({g.album.title(), g.count});
        return out;
    };
    using Summary = std::vector<std::pair<std::string, size_t>>;
    // Harbour's group stands first because cd came first, though the 96000/24 album represents it.
    // The trackless "Sea (Deluxe)" adds to the count but loses to the edition that has a track.
    EXPECT_EQ(summary(groupEditions({cd, other, hiRes, empty})), (Summary{{"Harbour (Remaster)", 2}, {"Sea", 2}}));
    EXPECT_EQ(summary(groupEditions({hiRes, cd})), (Summary{{"Harbour (Remaster)", 2}}));
    // Equal best tracks: more tracks wins, then the earlier album.
    EXPECT_EQ(summary(groupEditions({cd, more})), (Summary{{"Harbour [Mono]", 2}}));
    const Album cdAgain = album("Harbour (Deluxe)", "Ana", 1999, {flac(8, 44100, 16), flac(9, 44100, 16)});
    // Quality and track count tie here, so input order decides; swapping the two below swaps the
    // representative, and the years 1990 and 1999 play no part.
    EXPECT_EQ(summary(groupEditions({cd, cdAgain})), (Summary{{"Harbour", 2}}));
    EXPECT_EQ(summary(groupEditions({cdAgain, cd})), (Summary{{"Harbour (Deluxe)", 2}}));
    EXPECT_EQ(summary(groupEditions({empty})), (Summary{{"Sea (Deluxe)", 1}}));
}

}  // namespace
}  // namespace quavel
