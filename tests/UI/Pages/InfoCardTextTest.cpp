// The builders behind the album page's shelves and both pages' information
// cards, as tables: the discography and same-genre picks with their stable
// FNV order, the facts of the sheets and the credits index, and which links
// may be offered (web addresses only).

#include <gtest/gtest.h>

#include "Platform/Fnv.h"
#include "UI/Pages/AlbumShelfPicks.h"
#include "UI/Pages/InfoCardText.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

namespace P = AlbumShelfPicks;
namespace I = InfoCardText;
using Facts = std::vector<I::Fact>;
using Links = std::vector<I::Link>;

// The genre sits on the album's single track, not on the album itself, so code that reads an
// album's genre has to find it there. The path is built from the id, which keeps tracks of
// different albums apart.
Album album(const std::string& id, const std::string& artist, int64_t year, const std::string& genre = "") {
    Track t;
    t.path = "/m/" + id + ".flac";
    t.genre = genre;
    return Album(id, id, artist, year, {t});
}

// Keeps the order of the input, so comparing the result checks the sorting as well as which albums
// were picked.
std::vector<std::string> ids(const std::vector<Album>& albums) {
    std::vector<std::string> out;
    for (const Album& a : albums) out.push_back(a.id());
    return out;
}

using S = std::vector<std::string>;

// The page's own album is left out, and artists must match to the letter: "ana" is not "Ana".
// Years ascend, and the two albums of 1999 come as a99, c99, which is both their input order and
// their id order.
TEST(AlbumShelfPicksTest, DiscographyByYearExactArtist) {
    const Album page = album("page", "Ana", 2000);
    const std::vector<Album> all = {album("a99", "Ana", 1999), page, album("b87", "Ana", 1987),
                                    album("c99", "Ana", 1999), album("d", "ana", 1990), album("e", "Bea", 1980)};
    EXPECT_EQ(ids(P::discography(page, all)), S({"b87", "a99", "c99"}));
    EXPECT_TRUE(P::discography(page, {page}).empty());
}

TEST(AlbumShelfPicksTest, MainGenre) {
    // The first non-empty piece between the separators ; / and | wins, with blanks trimmed, so a
    // leading separator as in ";Soul|Funk" is skipped. Text made only of separators has no such
    // piece and comes back whole, while blank text gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"Rock; Pop", "Rock"}, {"Rock/Pop", "Rock"}, {"  Jazz\t", "Jazz"}, {"//", "//"},
        {"   ", ""},           {"", ""},             {";Soul|Funk", "Soul"}, {"Electronic;Ambient", "Electronic"}};
    for (const auto& [genre, main] : cases) EXPECT_EQ(P::mainGenre(genre), main) << genre;
}

TEST(AlbumShelfPicksTest, StableShuffleAndSameGenre) {
    // The key of an album is FNV-1a over the seed's bytes and then the id's.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    std::vector<Album> three = {album("x", "A", 1), album("y", "A", 1), album("z", "A", 1)};
    const auto order = P::shuffledStable(three, "seed");
    // The expected order is worked out here instead of being written down: pairs sort by hash
    // first and by id only on a tie.
    std::vector<std::pair<uint64_t, std::string>> keys;
    for (const char* id : {"x", "y", "z"}) keys.emplace_back(fnv1a64(std::string("seed") + id), id);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(ids(order), S({keys[0].second, keys[1].second, keys[2].second}));
    EXPECT_TRUE(P::shuffledStable({}, "seed").empty());
    // Equal ids keep their order.
    std::vector<Album> twins = {album("t", "First", 1), album("t", "Second", 1)};
    // Both albums hash to the same key, so only the artist shows which one came first.
    EXPECT_EQ(P::shuffledStable(twins, "s")[0].artist(), "First");

    // Only the main genre, "Electronic", is matched; "Ambient" plays no part.
    const Album page = album("page", "Ana", 2000, "Electronic; Ambient");
    // One album for each rule: the page's own artist is left out, "ANA" counts as another artist
    // because names are compared exactly, genres match whatever their case, and Jazz does not
    // match.
    std::vector<Album> all = {page, album("same-artist", "Ana", 1, "Electronic"),
                              album("other-case", "ANA", 1, "electronic/House"), album("jazz", "Bea", 1, "Jazz")};
    for (int i = 0; i < 20; ++i) all.push_back(album("e" + std::to_string(i), "Cy", 1, "ELECTRONIC"));
    const auto picks = P::sameGenre(page, all);
    // There are 21 candidates, other-case and the twenty of Cy, and the shelf stops at 14.
    EXPECT_EQ(picks.size(), 14u);
    EXPECT_EQ(ids(picks), ids(P::sameGenre(page, all)));  // the same on every visit
    // Takes the first three albums and then e0 to e11, stepping over jazz at index 3. Without the
    // page and same-artist, 13 of the 15 remain, which is under the limit of 14, so nothing is
    // cut.
    std::vector<Album> fifteen(all.begin(), all.begin() + 3);
    for (int i = 0; i < 12; ++i) fifteen.push_back(all[size_t(4 + i)]);
    const auto few = P::sameGenre(page, fifteen);
    EXPECT_EQ(few.size(), 13u);
    EXPECT_NE(std::find(ids(few).begin(), ids(few).end(), "other-case"), ids(few).end());
    EXPECT_TRUE(P::sameGenre(album("p", "Ana", 1, "  "), all).empty());
}

// The language is a member so that it holds for the whole of each test; the expected labels below
// are Spanish.
struct InfoCardTextTest : ::testing::Test {
    test::ScopedLanguage spanish{"es"};
};

TEST_F(InfoCardTextTest, AlbumFactsAndLinks) {
    AlbumInfo a;
    a.mbid = "22222222-2222-4222-8222-222222222222";
    // Three labels go in and only the first two are shown.
    a.labels = {"EMI", "Apple", "Parlophone"};
    a.firstRelease = "1999-03-02";
    EXPECT_EQ(I::albumFacts(a), Facts({{"Publicado", "2 de marzo de 1999"}, {"Sello", "EMI, Apple"}}));
    // A date with only a year is shown as it stands, with no month or day made up.
    a.firstRelease = "1999";
    EXPECT_EQ(I::albumFacts(a)[0].value, "1999");
    EXPECT_EQ(I::albumLinks(a), Links({{"MUSICBRAINZ ↗", "https://musicbrainz.org/release-group/" + a.mbid}}));
    // Only http and https addresses with something after the slashes are offered, and the scheme
    // may be in capitals. The MusicBrainz link is there throughout, so the count is 2 when the
    // address is accepted and 1 when it is refused.
    const std::pair<std::string, bool> addresses[] = {
        {"https://es.wikipedia.org/wiki/X", true}, {"http://x.example/a", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},           {"https://", false},          {"smb://nas/share", false},
        {"HTTPS://x.example", true}};
    for (const auto& [url, shown] : addresses) {
        a.wikiURL = url;
        EXPECT_EQ(I::albumLinks(a).size(), shown ? 2u : 1u) << url;
    }
    // An id that isn't in the form of an MBID gives no link, so with the wiki address gone too the
    // list is empty.
    a.mbid = "../../etc";
    a.wikiURL.reset();
    EXPECT_TRUE(I::albumLinks(a).empty());
}

TEST_F(InfoCardTextTest, ArtistFactsInBothPages) {
    ArtistInfo i;
    i.mbid = "11111111-1111-4111-8111-111111111111";
    i.type = "Group";
    i.begin = "1960";
    // Only the year of a longer date reaches the facts: "1970-04" becomes "1970".
    i.end = "1970-04";
    i.area = "Reino";
    i.beginArea = "Liverpool";
    i.country = "GB";
    EXPECT_EQ(I::artistCardFacts(i), Facts({{"Tipo", "Grupo"}, {"Actividad", "1960 – 1970"}, {"Origen", "Liverpool"},
                                           {"País", "Reino Unido"}}));
    // The same artist as above, but the page splits the years into two rows and leaves out the
    // type.
    EXPECT_EQ(I::artistPageFacts(i),
              Facts({{"Formación", "1960"}, {"Fin", "1970"}, {"Origen", "Liverpool"}, {"País", "Reino Unido"}}));
    // Without a begin area the origin falls back to the area, and a country code with no known
    // name drops its row.
    i.type = "Person";
    i.end.reset();
    i.beginArea.reset();
    i.country = "QQ";
    EXPECT_EQ(I::artistCardFacts(i), Facts({{"Tipo", "Artista"}, {"Vida", "Nacido en 1960"}, {"Origen", "Reino"}}));
    EXPECT_EQ(I::artistPageFacts(i), Facts({{"Nacimiento", "1960"}, {"Origen", "Reino"}}));
    // A type with no label of its own loses the type row. Ended without an end date, the years are
    // just the first one, not "Desde 1960".
    i.type = "Character";
    i.ended = true;
    EXPECT_EQ(I::artistCardFacts(i), Facts({{"Actividad", "1960"}, {"Origen", "Reino"}}));
    i.type = "Orchestra";
    i.ended = false;
    EXPECT_EQ(I::years(i), "Desde 1960");
    // An end without a beginning gives no years at all.
    i.begin.reset();
    i.end = "1994";
    EXPECT_EQ(I::years(i), std::nullopt);
    EXPECT_EQ(I::artistType(std::string("group")), std::nullopt);

    // Even numbers are current members, 8 of the 15. The list of members stops at 12, the line of
    // groups at 6 of 8, and the instruments at the first two.
    for (int n = 0; n < 15; ++n) i.members.push_back({"M" + std::to_string(n), {}, {}, {"bajo", "voz", "piano"}, n % 2 == 0});
    for (int n = 0; n < 8; ++n) i.memberOf.push_back("G" + std::to_string(n));
    EXPECT_EQ(I::currentMembers(i), S({"M0", "M2", "M4", "M6", "M8", "M10", "M12", "M14"}));
    EXPECT_EQ(I::listedMembers(i).size(), 12u);
    EXPECT_EQ(I::memberOfLine(i), "G0 · G1 · G2 · G3 · G4 · G5");
    EXPECT_EQ(I::instruments(i.members[0]), "bajo, voz");

    // The homepage goes through the same address rule as the wiki link; when accepted it takes the
    // second place.
    i.homepage = "file:///home";
    EXPECT_EQ(I::artistLinks(i), Links({{"MUSICBRAINZ ↗", "https://musicbrainz.org/artist/" + i.mbid}}));
    i.homepage = "https://ana.example";
    i.wikiURL = "https://es.wikipedia.org/wiki/Ana";
    EXPECT_EQ(I::artistLinks(i).size(), 3u);
    EXPECT_EQ(I::artistLinks(i)[1].title, "WEB OFICIAL ↗");
    EXPECT_EQ(I::englishNotice(std::string("en")), "No hay artículo en español; se muestra el de la Wikipedia en inglés.");
    EXPECT_EQ(I::englishNotice(std::string("es")), "");
}

TEST_F(InfoCardTextTest, AlbumCountAndCreditFacts) {
    EXPECT_EQ(I::albumCount(2), "2 ÁLBUMES EN TU BIBLIOTECA");
    EXPECT_EQ(I::albumCount(1), "1 ÁLBUM EN TU BIBLIOTECA");
    EXPECT_EQ(I::albumCount(0), "0 ÁLBUMES EN TU BIBLIOTECA");

    // Eight different roles, listed once each in byte order and cut at six. Capitals sort before
    // small letters and accented ones after them, so "Bajo" leads while "voz" and "órgano" fall
    // off the end, even though "voz" appears on two albums.
    const std::map<std::string, std::vector<std::string>> three = {
        {"a1", {"voz", "guitarra", "Bajo"}}, {"a2", {"órgano", "voz", "arreglos"}}, {"a3", {"coros", "piano", "batería"}}};
    EXPECT_EQ(I::creditFacts(three),
              Facts({{"En créditos", "3 álbumes"}, {"Funciones", "Bajo, arreglos, batería, coros, guitarra, piano"}}));
    // With no roles the row is left out instead of being shown empty.
    EXPECT_EQ(I::creditFacts({{"a1", {}}}), Facts({{"En créditos", "1 álbum"}}));
}

}  // namespace
}  // namespace quavel
