// The information drawer's choices and texts without widgets: which pane a
// tab shows, the artist and album sheets' captions and facts, the library's
// albums of an artist, the addresses a pane may open, and the synced line
// that is current at a position.

#include <gtest/gtest.h>

#include "Records/AlbumKey.h"
#include "UI/Inspector/DrawerPaneChoice.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Inspector/SyncedLyricsView.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// The folder comes from the album's name and the file from the id, so tracks of one album share a
// folder and no two ids share a path.
Track song(int64_t id, const std::string& artist, const std::string& album, int64_t disc = 1, double seconds = 100) {
    Track t;
    t.id = id;
    t.path = "/music/" + album + "/" + std::to_string(id) + ".flac";
    t.title = "T" + std::to_string(id);
    t.artist = artist;
    t.album = album;
    t.discNo = disc;
    t.duration = seconds;
    return t;
}

// Key and title are taken from the first track, so the list must not be empty. The artist is given
// separately, which lets a test build an album credited to someone other than its tracks' artist.
Album albumOf(const std::vector<Track>& tracks, const std::string& artist, int64_t year) {
    return Album(albumKey(tracks.front()), tracks.front().album, artist, year, tracks);
}

class DrawerLogicTest : public ::testing::Test {
protected:
    // Spanish holds for each test of the fixture. A test that needs English makes a second object,
    // which takes over until the end of its scope.
    test::ScopedLanguage spanish{"es"};
};

TEST_F(DrawerLogicTest, PaneChoiceFollowsTabSelectionAndCurrentTrack) {
    const Track playing = song(1, "Nina Simone", "Pastel Blues");
    const Album playingAlbum = albumOf({playing, song(2, "Nina Simone", "Pastel Blues")}, "Nina Simone", 1965);
    const Album other = albumOf({song(10, "Bill Evans", "Explorations")}, "Bill Evans", 1961);
    const std::vector<Album> library = {other, playingAlbum};
    using K = DrawerPane::Kind;
    struct Case {
        const char* name;
        std::optional<DrawerTab> tab;
        std::optional<Album> page;
        std::optional<Track> current;
        bool useSelected;
        K kind;
        std::string subject;  // artist name, album title or text
        bool source;
    };
    const std::string noArtist = "Pon algo a sonar o abre un álbum para ver la ficha del artista.";
    const std::string noAlbum = "Pon algo a sonar o abre un álbum para ver su ficha.";
    // A source choice is offered only on the artist and album tabs, and only while something plays
    // and the open page is a different album. useSelected decides between the two in that case
    // alone: with nothing playing the page is shown even when it is false.
    const Case cases[] = {
        {"no tab shows lyrics", std::nullopt, other, playing, true, K::lyrics, "", false},
        {"lyrics ignore the selection", DrawerTab::lyrics, other, playing, true, K::lyrics, "", false},
        {"selected album's artist", DrawerTab::artist, other, playing, true, K::artist, "Bill Evans", true},
        {"playing chosen", DrawerTab::artist, other, playing, false, K::artist, "Nina Simone", true},
        {"page of the playing album is no selection", DrawerTab::album, playingAlbum, playing, true, K::album,
         "Pastel Blues", false},
        {"nothing playing: the page wins", DrawerTab::album, other, std::nullopt, false, K::album, "Explorations", false},
        {"nothing at all: artist", DrawerTab::artist, std::nullopt, std::nullopt, true, K::empty, noArtist, false},
        {"nothing at all: album", DrawerTab::album, std::nullopt, std::nullopt, true, K::empty, noAlbum, false},
        {"playing track outside the library", DrawerTab::album, std::nullopt, song(99, "X", "Nowhere"), true,
         K::empty, noAlbum, false},
        {"current track's album", DrawerTab::album, std::nullopt, playing, true, K::album, "Pastel Blues", false},
    };
    for (const Case& c : cases) {
        const DrawerPaneChoice choice{c.tab, c.page, c.current, c.useSelected};
        const DrawerPane pane = choice.pane(library);
        EXPECT_EQ(pane.kind, c.kind) << c.name;
        // The pane fills a different field for each kind, so the album is read only when the kind
        // says there is one. For lyrics the text is expected to be empty.
        const std::string subject = pane.kind == K::artist ? pane.artist
                                    : pane.kind == K::album ? pane.album->title()
                                                            : pane.text;
        EXPECT_EQ(subject, c.subject) << c.name;
        EXPECT_EQ(choice.offersSource(), c.source) << c.name;
    }
}

TEST_F(DrawerLogicTest, DragHeightStaysWithinTheLimits) {
    // Each case is a starting height, a drag distance and the result, held between 220 and 760:
    // 380 − 400 would be −20 and gives 220, and 700 + 200 gives 760.
    const std::pair<std::pair<int, int>, int> cases[] = {
        {{380, 100}, 480}, {{380, -100}, 280}, {{380, -400}, 220}, {{700, 200}, 760}, {{220, 0}, 220}};
    for (const auto& [in, out] : cases) EXPECT_EQ(InfoDrawer::dragHeight(in.first, in.second), out);
}

TEST_F(DrawerLogicTest, ArtistCaptionsYearsAndFacts) {
    struct Case {
        std::optional<std::string> type, begin, end;
        bool ended;
        std::optional<std::string> years;
    };
    // Dates are cut to their year. An artist who ended without a known end year shows the first
    // year alone, and without a first year nothing is shown, even if the end is known. The wording
    // before the year depends on the type.
    const Case cases[] = {
        {"Person", "1958-03-21", std::nullopt, false, "Nacido en 1958"},
        {"Group", "1958-03-21", std::nullopt, false, "Desde 1958"},
        {"Group", "1958", std::nullopt, true, "1958"},
        {"Person", "1935", "1977", true, "1935 – 1977"},
        {std::nullopt, "1935", "1977", true, "Activo 1935 – 1977"},
        {"Person", std::nullopt, "1977", true, std::nullopt},
    };
    for (const Case& c : cases) {
        ArtistInfo a;
        a.type = c.type;
        a.begin = c.begin;
        a.end = c.end;
        a.ended = c.ended;
        EXPECT_EQ(SheetText::years(a), c.years) << c.begin.value_or("-");
    }
    EXPECT_EQ(SheetText::artistType("Group"), "Grupo");
    // A type without a translation is shown as it came instead of being dropped.
    EXPECT_EQ(SheetText::artistType("Other"), "Other");
    EXPECT_EQ(SheetText::artistType(std::nullopt), std::nullopt);

    ArtistInfo a;
    a.type = "Group";
    a.disambiguation = "jazz trio";
    a.begin = "1990";
    a.area = "Reino Unido";
    a.country = "GB";
    EXPECT_EQ(SheetText::artistFacts(a), "jazz trio · Desde 1990 · Reino Unido");  // the country once
    // Nine groups go in and the text stops after the sixth.
    a.memberOf = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
    EXPECT_EQ(SheetText::memberOf(a), "Miembro de: A, B, C, D, E, F");

    // At most three instruments are listed, so "drums" is left out, and one without a translation,
    // "voice", stays as it is. A current member gets "hoy" in place of an end year, even with no
    // start year; with neither dates nor a current place the text is empty.
    const std::pair<ArtistInfo::Member, std::string> members[] = {
        {{"Ann", "1990-01-01", std::nullopt, {"guitar", "voice", "bass", "drums"}, true}, "guitarra, voice, bajo · 1990–hoy"},
        {{"Bo", std::nullopt, std::nullopt, {}, true}, "hoy"},
        {{"Cy", "1965", "1966", {}, false}, "1965–1966"},
        {{"Di", std::nullopt, std::nullopt, {}, false}, ""},
    };
    for (const auto& [m, detail] : members) EXPECT_EQ(SheetText::memberDetail(m), detail) << m.name;
    test::ScopedLanguage english{"en"};
    // The same member gives English text straight away, so the translation happens on each call
    // and nothing is kept from the Spanish one.
    EXPECT_EQ(SheetText::memberDetail(members[0].first), "guitar, voice, bass · 1990–today");
}

TEST_F(DrawerLogicTest, LocalAlbumsOfAnArtist) {
    std::vector<Album> library;
    // A0 to A24 run backwards from 2000 to 1976, so the library's order is the reverse of the one
    // expected by year.
    for (int i = 0; i < 25; ++i)
        library.push_back(albumOf({song(i + 1, "Björk", "A" + std::to_string(i))}, "Björk", 2000 - i));
    // Named for someone else, but its tracks carry the artist (case and accents aside).
    library.push_back(albumOf({song(100, "BJORK", "Guest")}, "Varios", 1970));
    // Shares 1976 with A24 but comes later in the library. Albums of the same year must keep the
    // library's order, so the sort has to be stable.
    library.push_back(albumOf({song(101, "Björk", "Same year")}, "Björk", 1976));
    // An album without tracks must be passed over without trouble, since there is no track artist
    // to compare.
    library.push_back(Album("empty", "Empty", "Other", 1980, {}));
    const std::vector<Album> local = SheetText::localAlbums("björk", library);
    // The 25 numbered albums, the guest album and the one of the same year. The album credited to
    // "Other" is not among them.
    ASSERT_EQ(local.size(), 27u);
    EXPECT_EQ(local.front().title(), "Guest");
    EXPECT_EQ(local[1].title(), "A24");  // 1976, before the later album of the same year
    EXPECT_EQ(local[2].title(), "Same year");
    EXPECT_EQ(SheetText::localHeader(26), "En tu biblioteca · 26 álbumes");
    EXPECT_EQ(SheetText::localHeader(1), "En tu biblioteca · 1 álbum");
}

TEST_F(DrawerLogicTest, AlbumFactsAndTypes) {
    // 1800 and 1900 seconds make 3700, written as 1:01:40 because it passes an hour. The year 0
    // stands for an unknown one and is left out.
    Album a = albumOf({song(1, "A", "X", 0, 1800), song(2, "A", "X", 1, 1900)}, "A", 0);
    EXPECT_EQ(SheetText::albumFacts(a), "2 pistas · 1:01:40");  // discs 0 and 1 are one disc, no year
    Album b = albumOf({song(1, "A", "X", 1), song(2, "A", "X", 2)}, "A", 1999);
    // Two tracks of the default 100 seconds make 3:20, without an hour part. The discs are
    // mentioned because there is more than one.
    EXPECT_EQ(SheetText::albumFacts(b), "1999 · 2 pistas · 3:20 · 2 discos");

    struct Case {
        std::optional<std::string> type;
        std::vector<std::string> secondary;
        std::optional<std::string> caption;
    };
    // One secondary type at most is added to the main one: "Live" is used ahead of "Compilation",
    // and "Interview" is skipped in favour of "Compilation". An unknown main type is kept as
    // written, but without a main type there is no caption at all.
    const Case cases[] = {
        {"Album", {}, "Álbum de estudio"},
        {"Album", {"Live", "Compilation"}, "Álbum en directo"},
        {"Album", {"Interview", "Compilation"}, "Álbum recopilatorio"},
        {"Single", {"Remix"}, "Single remezclas"},
        {"Mixtape", {}, "Mixtape"},
        {"Mixtape", {"Soundtrack"}, "Mixtape banda sonora"},
        {std::nullopt, {"Live"}, std::nullopt},
    };
    for (const Case& c : cases) {
        AlbumInfo info;
        info.type = c.type;
        info.secondaryTypes = c.secondary;
        EXPECT_EQ(SheetText::albumType(info), c.caption) << c.type.value_or("-");
    }
    AlbumInfo info;
    info.firstRelease = "1969-09-26";
    info.labels = {"Apple", "EMI", "Capitol"};
    // The date is shown in full here, unlike the years in the facts, and only the first two of the
    // three labels appear.
    EXPECT_EQ(SheetText::albumTypeLine(info), "Publicado: 1969-09-26 · Sello: Apple, EMI");
}

TEST_F(DrawerLogicTest, OnlyWebAddressesAndWellFormedIdentifiersOpen) {
    // An address passes only with the http or https scheme and a host. The last one has the right
    // scheme but nothing between the slashes, so it is refused as well.
    const std::pair<std::string, bool> urls[] = {
        {"https://es.wikipedia.org/wiki/Bj%C3%B6rk", true}, {"http://band.example/", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"smb://nas/share", false},
        {"not a url", false}, {"https:///nohost", false},
    };
    for (const auto& [url, ok] : urls) EXPECT_EQ(SheetText::webAddress(url).has_value(), ok) << url;
    EXPECT_EQ(SheetText::musicBrainzPage("artist", "11111111-1111-4111-8111-111111111111"),
              "https://musicbrainz.org/artist/11111111-1111-4111-8111-111111111111");
    // The identifier becomes part of the page's path, so text that does not have the form of an
    // identifier gives no address at all.
    EXPECT_EQ(SheetText::musicBrainzPage("artist", "../../evil"), std::nullopt);
    // The note appears only when the article's language differs from the one the program is shown
    // in. That is why "en" gives a note here and none once English is set below.
    EXPECT_EQ(SheetText::languageNote("en"), "No hay artículo en español; se muestra el de la Wikipedia en inglés.");
    EXPECT_EQ(SheetText::languageNote("es"), "");
    test::ScopedLanguage english{"en"};
    EXPECT_EQ(SheetText::languageNote("en"), "");
}

TEST_F(DrawerLogicTest, CurrentSyncedLineLeadsByFifteenHundredths) {
    const std::vector<Lyrics::Line> lines = {{10, "a"}, {20, "b"}, {20, "c"}, {30, ""}};
    // A line becomes current 0.15 seconds before its time. At 9.8 the sum is 9.95, still short of
    // 10, and at 9.9 it is 10.05. At 19.9 both lines marked 20 are reached and the later one wins,
    // index 2. A blank line counts like the others, and the last line stays current however far
    // the position runs.
    const std::pair<double, std::optional<int>> cases[] = {
        {0, std::nullopt}, {9.8, std::nullopt}, {9.9, 0}, {19.9, 2}, {25, 2}, {29.9, 3}, {29.8, 2}, {1000, 3},
    };
    for (const auto& [position, line] : cases) EXPECT_EQ(SyncedLyricsView::current(lines, position), line) << position;
    EXPECT_EQ(SyncedLyricsView::current({}, 5), std::nullopt);
}

}  // namespace
}  // namespace quavel
