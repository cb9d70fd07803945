// The library routes over a small library built in the test: which entries
// each query keeps, in which order, and how paging behaves at the edges.

#include <gtest/gtest.h>

#include <cctype>

#include "API/APIRoutes.h"
#include "Player/PlayerFakes.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using test::makeTrack;

namespace {

// The lists a library publishes, made from a track list.
struct Lists {
    // Must stay the first member: albums and lists are references bound into it, and members are
    // initialised in declaration order. The references also stay tied to this object's own index,
    // so a Lists is used where it was built and not copied.
    LibraryIndex shown;
    const std::vector<Album>& albums = shown.albums;
    const APIRoutes::LibraryLists& lists = shown;
    explicit Lists(std::vector<Track> list)
        : shown(LibraryIndex::build(std::make_shared<const std::vector<Track>>(std::move(list)))) {}
};

// Keeps the order of the reply, so the result can be compared with an expected order and not just
// an expected set. An entry whose member is not a string makes get throw, which fails the test.
std::vector<std::string> names(const Json& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry[key].get<std::string>());
    return out;
}

}  // namespace

TEST(APILibraryRoutes, SearchNeedsAText) {
    Lists l({makeTrack(1, "A", "B")});
    // An absent q and one made up of just a space and a tab get the same 400, so the text is
    // trimmed before it is judged empty.
    for (const APIRoutes::Query& q : {APIRoutes::Query{}, APIRoutes::Query{{"q", " \t "}}}) {
        const auto r = APIRoutes::search(l.lists, q);
        EXPECT_EQ(r.code, 400);
        EXPECT_EQ(r.body, (Json{{"error", "Falta q"}}));
    }
}

TEST(APILibraryRoutes, SearchFoldsAndGroups) {
    Track accented = makeTrack(1, "Mecano", "Descanso Dominical");
    accented.title = "canción de amor";
    // "Mecano" stands in two places on purpose: as the artist of tracks 1 and 2, and inside the
    // album title of track 4, whose artist is Otros.
    Lists l({accented, makeTrack(2, "Mecano", "Entre el cielo y el suelo"), makeTrack(3, "Radio Futura", "Paseo"),
             makeTrack(4, "Otros", "Mecano Tributo")});
    // Padded, in capitals and without the accent, the text still matches "canción de amor". The
    // reply echoes it trimmed but otherwise as typed, so folding must work on a copy.
    const Json found = APIRoutes::search(l.lists, {{"q", "  CANCION  "}}).body;
    EXPECT_EQ(found["query"], "CANCION");
    ASSERT_EQ(found["tracks"].size(), 1u);
    EXPECT_EQ(found["tracks"][0]["id"], 1);
    EXPECT_EQ(names(found["albums"], "title"), std::vector<std::string>{"Descanso Dominical"});  // through its track

    // A title word with an artist word finds the album by name; found by
    // name and by its tracks, it is listed once.
    const Json both = APIRoutes::search(l.lists, {{"q", "cielo mecano"}}).body;
    EXPECT_EQ(names(both["albums"], "title"), std::vector<std::string>{"Entre el cielo y el suelo"});
    EXPECT_EQ(both["totals"]["albums"], 1);

    // A limit of 0 is raised to 1, so each list is cut to one entry while the totals count the
    // matches before the cut: three albums (two by Mecano and "Mecano Tributo") and tracks 1, 2
    // and 4.
    const Json mecano = APIRoutes::search(l.lists, {{"q", "mecano"}, {"limit", "0"}}).body;
    EXPECT_EQ(mecano["artists"].size(), 1u);
    EXPECT_EQ(mecano["albums"].size(), 1u);
    EXPECT_EQ(mecano["tracks"].size(), 1u);
    EXPECT_EQ(mecano["totals"], (Json{{"artists", 1}, {"albums", 3}, {"tracks", 3}}));
    // The artist has 2 albums although the search found 3, because "Mecano Tributo" matched by its
    // title and belongs to Otros.
    EXPECT_EQ(mecano["artists"][0], (Json{{"name", "Mecano"}, {"albums", 2}}));
}

TEST(APILibraryRoutes, AlbumPages) {
    // The 60 tracks make 60 albums, as the total below shows, which is more than the default page
    // of 50 and leaves a second page to test.
    Lists l(test::numberedTracks(60));
    test::ScriptedRandom random;
    const Json first = APIRoutes::albums(l.lists, {}, random).body;
    EXPECT_EQ(first["total"], 60);
    EXPECT_EQ(first["offset"], 0);
    ASSERT_EQ(first["albums"].size(), 50u);
    EXPECT_EQ(first["albums"][0]["id"], APIRoutes::albumID(l.albums[0].id()));

    // Each row pairs a query with the number of albums its page holds. Offset 55 leaves 60 - 55 =
    // 5, and offset 60 is an empty page, not an error. A negative offset starts at 0, a limit of 0
    // becomes 1, and "1.5" is no whole number, so the default of 50 applies.
    const std::pair<APIRoutes::Query, size_t> pages[] = {
        {{{"offset", "55"}}, 5},
        {{{"offset", "60"}}, 0},
        {{{"offset", "9223372036854775807"}, {"limit", "500"}}, 0},  // no overflow past the end
        {{{"offset", "-5"}, {"limit", "2"}}, 2},
        {{{"limit", "0"}}, 1},
        {{{"limit", "9999"}}, 60},
        {{{"limit", "1.5"}}, 50},
    };
    for (const auto& [query, count] : pages) {
        const Json page = APIRoutes::albums(l.lists, query, random).body;
        EXPECT_EQ(page["albums"].size(), count) << Json(query).dump();
        // The total is the same for each page, even an empty one, so a client can tell that it has
        // gone past the end.
        EXPECT_EQ(page["total"], 60);
    }
    // The reply gives the offset really used, not the one asked for, so a client can work out the
    // next page from it.
    EXPECT_EQ(APIRoutes::albums(l.lists, {{"offset", "-5"}}, random).body["offset"], 0);
}

TEST(APILibraryRoutes, AlbumFiltersAndSorts) {
    Track late = makeTrack(1, "Zeta", "Late", "Progressive Rock", 1999);
    // The dates added run in another order than the years and the titles, so a sort by the wrong
    // field gives a different list and is noticed.
    late.addedAt = 300;
    Track early = makeTrack(2, "Alfa", "early", "Rock", 1999);
    early.addedAt = 100;
    Track old = makeTrack(3, "Beta", "Old", "Jazz", 1970);
    old.addedAt = 200;
    Lists l({late, early, old});
    test::ScriptedRandom random;
    const auto titles = [&](const APIRoutes::Query& q) { return names(APIRoutes::albums(l.lists, q, random).body["albums"], "title"); };
    const auto libraryOrder = names(APIRoutes::albums(l.lists, {}, random).body["albums"], "title");

    // Sort names are case-sensitive: "Year" is not recognised and leaves the library order,
    // without an error.
    EXPECT_EQ(titles({{"sort", "Year"}}), libraryOrder);
    // 1970 comes first; the two albums of 1999 tie, and "early" by Alfa precedes "Late" by Zeta.
    EXPECT_EQ(titles({{"sort", "year"}}), (std::vector<std::string>{"Old", "early", "Late"}));
    EXPECT_EQ(titles({{"sort", "recent"}}), (std::vector<std::string>{"Late", "Old", "early"}));
    // Titles are compared without regard to case. A plain byte comparison would put "early" last,
    // since capitals sort before small letters.
    EXPECT_EQ(titles({{"sort", "title"}}), (std::vector<std::string>{"early", "Late", "Old"}));
    // The order depends on the random source, so both sides are sorted first and the check is that
    // no album is lost or repeated.
    auto shuffled = titles({{"sort", "random"}});
    std::sort(shuffled.begin(), shuffled.end());
    auto sorted = libraryOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shuffled, sorted);

    // The genre matches as part of the text and in any case, so "rock" finds "Progressive Rock"
    // too. The result is sorted by bytes, which is why "Late" stands before "early" in the
    // expected list.
    auto byGenre = titles({{"genre", "rock"}});
    std::sort(byGenre.begin(), byGenre.end());
    EXPECT_EQ(byGenre, (std::vector<std::string>{"Late", "early"}));
    EXPECT_EQ(titles({{"genre", "PROGRESSIVE rock"}}), std::vector<std::string>{"Late"});
    EXPECT_EQ(titles({{"artist", "zet"}}), std::vector<std::string>{"Late"});
    // A blank q is no filter here, whereas the search route answers it with 400.
    EXPECT_EQ(titles({{"q", "   "}}).size(), 3u);
    EXPECT_EQ(APIRoutes::albums(l.lists, {{"q", "nothing"}}, random).body["total"], 0);
}

TEST(APILibraryRoutes, OneAlbumByItsPublicId) {
    Lists l({makeTrack(1, "A", "Uno"), makeTrack(2, "A", "Uno"), makeTrack(3, "B", "Dos")});
    const std::string id = APIRoutes::albumID(l.albums[0].id());
    const auto found = APIRoutes::album(l.albums, {{"id", id}});
    EXPECT_EQ(found.code, 200);
    EXPECT_EQ(found.body["id"], id);
    EXPECT_EQ(found.body["track_list"].size(), l.albums[0].tracks().size());

    // Ids are compared exactly, with no folding or trimming. The capitals row needs an id with at
    // least one letter: with digits alone, upper would equal id and the album would be found.
    std::string upper = id;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const APIRoutes::Query& q : {APIRoutes::Query{{"id", upper}}, APIRoutes::Query{{"id", " " + id}}, APIRoutes::Query{{"id", ""}}}) {
        const auto missing = APIRoutes::album(l.albums, q);
        EXPECT_EQ(missing.code, 404);
        EXPECT_EQ(missing.body, (Json{{"error", "Álbum no encontrado"}}));
    }
    // Without an id nothing was looked for: the reply names the missing member.
    const auto none = APIRoutes::album(l.albums, {});
    EXPECT_EQ(none.code, 400);
    EXPECT_EQ(none.body, (Json{{"error", "Falta id"}}));
}

TEST(APILibraryRoutes, Artists) {
    // Two tracks share album X, so Ana Belén's three tracks make two albums: albums are counted
    // once, not per track.
    Lists l({makeTrack(1, "Ana Belén", "X"), makeTrack(2, "Ana Belén", "X"), makeTrack(3, "Ana Belén", "Y"),
             makeTrack(4, "Víctor Manuel", "Z")});
    const Json all = APIRoutes::artists(l.lists.artists, {}).body;
    EXPECT_EQ(all["total"], 2);
    EXPECT_EQ(all["artists"][0], (Json{{"name", "Ana Belén"}, {"albums", 2}, {"tracks", 3}}));
    const Json one = APIRoutes::artists(l.lists.artists, {{"limit", "0"}}).body;
    EXPECT_EQ(one["artists"].size(), 1u);
    EXPECT_EQ(one["total"], 2);
    EXPECT_EQ(names(APIRoutes::artists(l.lists.artists, {{"q", "victor"}}).body["artists"], "name"),
              std::vector<std::string>{"Víctor Manuel"});
}

TEST(APILibraryRoutes, AnArtistCountsOnlyTheirOwnTracksOfACompilation) {
    // A compilation of five tracks by "Varios": one of them Kai's, one Bruno's,
    // who also has a record of four.
    std::vector<Track> list;
    for (int i = 1; i <= 5; ++i) {
        // Tracks 3 to 5 go to "Otro 3", "Otro 4" and "Otro 5". The common albumArtist is what
        // holds the five tracks together as one album.
        Track t = makeTrack(i, i == 1 ? "Kai" : i == 2 ? "Bruno" : "Otro " + std::to_string(i), "Éxitos");
        t.albumArtist = "Varios";
        list.push_back(t);
    }
    for (int i = 6; i <= 9; ++i) list.push_back(makeTrack(i, "Bruno", "Solo"));
    Lists l(std::move(list));
    // Keyed by name so that the checks don't depend on the order of the list. A missing artist
    // would come out as a null value and fail its comparison.
    std::map<std::string, Json> shown;
    const Json all = APIRoutes::artists(l.lists.artists, {}).body;
    for (const Json& a : all["artists"]) shown[a["name"].get<std::string>()] = a;
    EXPECT_EQ(shown["Kai"], (Json{{"name", "Kai"}, {"albums", 1}, {"tracks", 1}}));
    // One track of the compilation plus the four of "Solo" make 5, on 2 albums. Crediting the
    // whole compilation to Bruno would give 9.
    EXPECT_EQ(shown["Bruno"], (Json{{"name", "Bruno"}, {"albums", 2}, {"tracks", 5}}));
    EXPECT_EQ(shown["Varios"], (Json{{"name", "Varios"}, {"albums", 1}, {"tracks", 5}}));
}

TEST(APILibraryRoutes, LibraryStatistics) {
    ManualClock clock;
    PlayStats stats(test::makeTempDir("stats") + "/stats.json", clock);
    Lists empty({});
    const Json none = APIRoutes::libraryStats(empty.lists, {}, {}, false, stats).body;
    // An empty library still sends these members, as zeros, so a client need not handle their
    // absence.
    for (const char* key : {"tracks", "albums", "artists", "hours", "hires", "dsd", "lossy", "favorites"})
        EXPECT_EQ(none[key], 0) << key;
    EXPECT_EQ(none["sample_rates"], Json::array());
    EXPECT_EQ(none["folders"], Json::array());
    EXPECT_EQ(none["scanning"], false);
    // The ten smart lists are there even with no tracks, and their first and last ids are fixed
    // here, so adding or reordering lists means changing this test.
    ASSERT_EQ(none["smartlists"].size(), 10u);
    EXPECT_EQ(none["smartlists"][0]["id"], "favorites");
    EXPECT_EQ(none["smartlists"][9]["id"], "noReplayGain");

    // Four tracks of 1800 seconds make 7200 seconds, the 2 hours expected below. This one counts
    // as hires through its 24 bits, though its rate is just 44100.
    Track hires = makeTrack(1, "A", "B", "", 0, 1800);
    hires.lossless = true;
    hires.sampleRate = 44100;
    hires.bitDepth = 24;
    // At 48000 Hz but 16 bits this track is not counted as hires, so a rate slightly above 44100
    // is not enough.
    Track cd = makeTrack(2, "A", "B", "", 0, 1800);
    cd.lossless = true;
    cd.sampleRate = 48000;
    cd.bitDepth = 16;
    Track dsd = makeTrack(3, "A", "B", "", 0, 1800);
    dsd.lossless = true;
    dsd.isDSD = true;
    // Despite its high rate the DSD track goes into the dsd count and not into hires, which stays
    // at 1.
    dsd.sampleRate = 2822400;
    Track mp3 = makeTrack(4, "A", "B", "", 0, 1800);
    // Favourites are kept by path in the play statistics, not in the track, so the count comes
    // from matching the two.
    stats.toggleFavorite(mp3.path);
    Lists l({hires, cd, dsd, mp3});
    const Json counts = APIRoutes::libraryStats(l.lists, {{"44,1 kHz", 1, 0}}, {"/music"}, true, stats).body;
    EXPECT_EQ(counts["tracks"], 4);
    EXPECT_EQ(counts["hours"], 2);
    EXPECT_EQ(counts["hires"], 1);
    EXPECT_EQ(counts["dsd"], 1);
    EXPECT_EQ(counts["lossy"], 1);
    EXPECT_EQ(counts["favorites"], 1);
    EXPECT_EQ(counts["sample_rates"], (Json::array({{{"rate", "44,1 kHz"}, {"tracks", 1}}})));
    EXPECT_EQ(counts["folders"], Json::array({"/music"}));
    // A folder name that is not UTF-8 is sent in the text form paths have everywhere.
    EXPECT_EQ(APIRoutes::libraryStats(l.lists, {}, {"/caf\xe9"}, true, stats).body["folders"],
              Json::array({"/caf\xee\xbf\xa9"}));
    EXPECT_EQ(counts["scanning"], true);
}
