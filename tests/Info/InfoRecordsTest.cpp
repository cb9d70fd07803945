// The information records' JSON forms and the helpers the sheets share.

#include <gtest/gtest.h>

#include "Info/AlbumCredits.h"
#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Info/InfoHelpers.h"
#include "Info/InfoJson.h"
#include "Info/InfoOrigins.h"
#include "Info/InfoUrl.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

TEST(InfoRecords, ArtistWithoutOptionalsHasOnlyTheRequiredKeysAndRoundTrips) {
    ArtistInfo info;
    info.name = "A";
    info.mbid = "m";
    const OrderedJson json = artistInfoToJson(info);
    // The comparison is of text, so the order of the keys counts, which is why the writer returns
    // OrderedJson. Unset optionals are left out, while empty lists and a false "ended" are still
    // written.
    EXPECT_EQ(json.dump(), R"({"name":"A","mbid":"m","ended":false,"genres":[],"members":[],"memberOf":[]})");
    // Going through dump() and parse() checks the text form itself, not just the object in memory.
    EXPECT_EQ(artistInfoFromJson(Json::parse(json.dump())), info);

    info.type = "Group";
    // The member has a start but no end, so an unset optional inside a list element is covered as
    // well.
    info.members = {{"B", "1990", std::nullopt, {"bass"}, true}};
    info.imageURL = "https://x/y.jpg";
    EXPECT_EQ(artistInfoFromJson(Json::parse(artistInfoToJson(info).dump())), info);
}

TEST(InfoRecords, StrictDecoding) {
    // The closing brace is left off on purpose, so that further keys can be appended before it.
    const std::string artist = R"({"name":"A","mbid":"m","ended":false,"genres":[],"members":[],"memberOf":[])";
    // A null optional reads as unset and an unknown key is ignored; strictness concerns the
    // required keys and the types of the values.
    EXPECT_EQ(artistInfoFromJson(Json::parse(artist + R"(,"type":null,"other":1})")).type, std::nullopt);
    // The first four each lack one required key: ended, genres, members and memberOf. The others
    // have a wrong type (0 is not taken as false, nor 1 as a genre) or a member with nothing but a
    // name and instruments.
    for (const char* broken : {R"({"name":"A","mbid":"m","genres":[],"members":[],"memberOf":[]})",
                               R"({"name":"A","mbid":"m","ended":false,"members":[],"memberOf":[]})",
                               R"({"name":"A","mbid":"m","ended":false,"genres":[],"memberOf":[]})",
                               R"({"name":"A","mbid":"m","ended":false,"genres":[],"members":[]})",
                               R"({"name":"A","mbid":"m","ended":0,"genres":[],"members":[],"memberOf":[]})",
                               R"({"name":"A","mbid":"m","ended":false,"genres":[1],"members":[],"memberOf":[]})",
                               R"({"name":"A","mbid":"m","ended":false,"genres":[],"members":[{"name":"B","instruments":[]}],"memberOf":[]})"})
        EXPECT_THROW(artistInfoFromJson(Json::parse(broken)), InfoJson::Error) << broken;
    EXPECT_THROW(albumInfoFromJson(Json::parse(R"({"title":"T","artist":"A","mbid":"m","genres":[],"labels":[]})")),
                 InfoJson::Error);  // no secondaryTypes
    // A fractional track number is refused, not cut down to 1.
    EXPECT_THROW(albumCreditsFromJson(Json::parse(
                     R"({"releaseID":"r","credits":[{"name":"N","roles":[],"tracks":[1.5],"group":"g"}]})")),
                 InfoJson::Error);
}

TEST(InfoRecords, AlbumAndCreditsRoundTrip) {
    const AlbumInfo album{"T", "A", "m", "Album", {"Live"}, "1969", {"Rock"}, {"Apple"}, "intro", "en", std::nullopt};
    EXPECT_EQ(albumInfoFromJson(Json::parse(albumInfoToJson(album).dump())), album);
    const AlbumCredits credits{"r", {{"N", std::nullopt, {"Voz"}, {1, 3}, "Intérpretes"}}};
    const OrderedJson json = albumCreditsToJson(credits);
    EXPECT_EQ(json.dump(), R"({"releaseID":"r","credits":[{"name":"N","roles":["Voz"],"tracks":[1,3],"group":"Intérpretes"}]})");
    EXPECT_EQ(albumCreditsFromJson(Json::parse(json.dump())), credits);
}

TEST(InfoRecords, CreditIdentityAndMemberOrder) {
    // The id is the artist's identifier, or the name when there is none, followed by the group.
    // One artist credited in two groups therefore has two distinct ids.
    EXPECT_EQ((Credit{"Ana", std::nullopt, {}, {}, "g"}).id(), "Ana|g");
    EXPECT_EQ((Credit{"Ana", "m1", {}, {}, "g"}).id(), "m1|g");
    // Equality compares the tracks in order, so {1, 2} and {2, 1} differ.
    EXPECT_NE((Credit{"A", {}, {}, {1, 2}, "g"}), (Credit{"A", {}, {}, {2, 1}, "g"}));

    // Current members come before former ones, even when the former one has a date and the current
    // one has not. Among the current, a known start (1985) goes before an unknown one.
    std::vector<ArtistInfo::Member> members{{"former", "1990", "1995", {}, false},
                                            {"undated", std::nullopt, std::nullopt, {}, true},
                                            {"early", "1985", std::nullopt, {}, true}};
    ArtistInfo::sortMembers(members);
    EXPECT_EQ(members[0].name, "early");
    EXPECT_EQ(members[1].name, "undated");
    EXPECT_EQ(members[2].name, "former");
}

TEST(InfoHelpers, OnlineSwitch) {
    Settings settings(test::makeTempDir("online") + "/settings.json");
    // With nothing set yet, the switch counts as on.
    EXPECT_TRUE(InfoHelpers::online(settings));
    settings.set("infoOnline", false);
    EXPECT_FALSE(InfoHelpers::online(settings));
    // Only a boolean false turns it off; the string "false" has the wrong type and leaves the
    // default, on.
    settings.set("infoOnline", "false");
    EXPECT_TRUE(InfoHelpers::online(settings));
}

TEST(InfoHelpers, GenresTakeTheFiveMostCountedInStableOrder) {
    // Sorted by count the order is 9, 9, 7, 5, 3, so "two" and "a" fall out. The two nines keep
    // the order of the input, and each first letter is made a capital.
    const Json entity = Json::parse(R"({"genres":[{"name":"e","count":5},{"name":"first nine","count":9},
        {"name":"second nine","count":9},{"name":"a","count":1},{"name":"Seven","count":7},{"name":"three","count":3},
        {"name":"two","count":2}]})");
    EXPECT_EQ(InfoHelpers::genres(entity),
              (std::vector<std::string>{"First nine", "Second nine", "Seven", "E", "Three"}));
    // The cut to five comes before nameless entries are dropped: the unnamed genre, with count 9,
    // uses up a place, so "f" is lost and four names remain. A count that is missing or a string
    // does not throw.
    const Json unnamed = Json::parse(R"({"genres":[{"count":9},{"name":"b","count":"8"},{"name":"c"},{"name":"d"},
        {"name":"ñu"},{"name":"f"}]})");
    // The capital is made for letters beyond ASCII too: "ñu" gives "Ñu".
    EXPECT_EQ(InfoHelpers::genres(unnamed), (std::vector<std::string>{"B", "C", "D", "Ñu"}));
    // A "genres" that is not an array counts as none.
    EXPECT_TRUE(InfoHelpers::genres(Json::parse(R"({"genres":"rock"})")).empty());
}

TEST(InfoHelpers, UrlRelations) {
    const Json entity = Json::parse(R"({"relations":[
        {"type":"wikipedia","url":{"resource":"https://es.wikipedia.org/wiki/A"}},
        {"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q1"}},
        {"type":"official homepage","url":{"resource":"https://a.example"}},
        {"type":"wikipedia","url":{"resource":"https://en.wikipedia.org/wiki/A"}},
        {"type":"official homepage","url":{"resource":"https://b.example"}},
        {"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q2"}},
        {"type":"wikidata"},{"url":{"resource":"x"}}]})");
    // For repeated types the choice differs: the last Wikidata address counts (Q2, not Q1), but
    // the first homepage and here the first Wikipedia page. The entries with no url or no type are
    // skipped, and the bare "wikidata" does not clear Q2.
    const auto links = InfoHelpers::urlRelations(entity);
    EXPECT_EQ(links.wikidata, "Q2");
    EXPECT_EQ(links.homepage, "https://a.example");
    EXPECT_EQ(links.wikipedia, "https://es.wikipedia.org/wiki/A");
    // The last Wikidata address decides even when no identifier can be read from it: the result is
    // nullopt, with no return to Q1.
    const Json broken = Json::parse(R"({"relations":[
        {"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q1"}},
        {"type":"wikidata","url":{"resource":"not a url"}}]})");
    EXPECT_EQ(InfoHelpers::urlRelations(broken).wikidata, std::nullopt);
}

TEST(InfoHelpers, MatchKeysAndCandidateTests) {
    // "&" becomes "and" before punctuation and spaces are dropped, so both spellings of the duo
    // share one key. Case and accents are dropped as well, and a name made only of punctuation
    // gives an empty key.
    EXPECT_EQ(InfoHelpers::matchKey("Simon & Garfunkel"), "simonandgarfunkel");
    EXPECT_EQ(InfoHelpers::matchKey("Simon and  Garfunkel!"), "simonandgarfunkel");
    EXPECT_EQ(InfoHelpers::matchKey("Beyoncé"), InfoHelpers::matchKey("BEYONCE"));
    EXPECT_EQ(InfoHelpers::matchKey("AC/DC"), "acdc");
    EXPECT_EQ(InfoHelpers::matchKey("?!…"), "");
    // The limits are inclusive, 90 for artists and 80 for albums, and the name must match besides.
    // A score given as a string does not count, even "100".
    const auto artist = [](int score) { return Json{{"name", "Beyoncé"}, {"score", score}}; };
    EXPECT_TRUE(InfoHelpers::isArtistMatch(artist(90), "Beyonce"));
    EXPECT_FALSE(InfoHelpers::isArtistMatch(artist(89), "Beyonce"));
    EXPECT_FALSE(InfoHelpers::isArtistMatch(Json{{"name", "Beyoncé"}, {"score", "100"}}, "Beyonce"));
    EXPECT_TRUE(InfoHelpers::isAlbumMatch(Json{{"title", "Abbey Road"}, {"score", 80}}, "abbey road"));
    EXPECT_FALSE(InfoHelpers::isAlbumMatch(Json{{"title", "Abbey Road"}, {"score", 79}}, "abbey road"));

    // "X" fails on its score, 89, and "Y" on its name, so no candidate passes the test. choose()
    // then still takes one scoring 98, whatever its name, but not one scoring 97, and returns
    // null. The result points at the caller's own Json.
    const Json a = {{"name", "X"}, {"score", 89}}, b = {{"name", "Y"}, {"score", 98}};
    EXPECT_EQ(InfoHelpers::choose({&a, &b}, InfoHelpers::isArtistMatch, "X"), &b);
    const Json c = {{"name", "Y"}, {"score", 97}};
    EXPECT_EQ(InfoHelpers::choose({&a, &c}, InfoHelpers::isArtistMatch, "X"), nullptr);
}

TEST(InfoOrigins, ReplacementsMustBeHttpsOrLoopbackHttp) {
    struct Case {
        const char* base;
        std::optional<std::string> accepted;
    };
    for (const Case& c : std::vector<Case>{{"https://mb.example.org/", "https://mb.example.org"},
                                           {"http://127.0.0.1:8080/mb", "http://127.0.0.1:8080/mb"},
                                           {"http://127.9.8.7", "http://127.9.8.7"},
                                           {"http://localhost:1/x", "http://localhost:1/x"},
                                           {"http://[::1]:9", "http://[::1]:9"},
                                           {"http://musicbrainz.org", std::nullopt},
                                           {"http://128.0.0.1", std::nullopt},
                                           {"http://127.0.0.1.evil.example", std::nullopt},
                                           {"http://user@127.0.0.1", std::nullopt},
                                           {"ftp://127.0.0.1", std::nullopt},
                                           {"https://a.example/?q", std::nullopt},
                                           {"file:///etc", std::nullopt}})
        EXPECT_EQ(InfoOrigins::accept(c.base), c.accepted) << c.base;

    // A refused replacement leaves the default origin in place. An accepted Wikipedia one may hold
    // {lang}, which wikipediaFor() fills in: "es" turns /wp/{lang} into /wp/es.
    Settings settings(test::makeTempDir("origins") + "/settings.json");
    settings.set("info.origin.musicbrainz", "http://evil.example");
    settings.set("info.origin.wikipedia", "http://127.0.0.1:5/wp/{lang}");
    const InfoOrigins origins = InfoOrigins::from(settings);
    EXPECT_EQ(origins.musicBrainz, "https://musicbrainz.org");
    EXPECT_EQ(origins.wikipediaFor("es"), "http://127.0.0.1:5/wp/es");
    EXPECT_EQ(InfoOrigins().wikipediaFor("en"), "https://en.wikipedia.org");
}

TEST(InfoUrl, EncodingAndIdentifiers) {
    // In an ordinary value "+" becomes %2B and "é" its two UTF-8 bytes, %C3%A9. The "+" of "inc"
    // must stay, as there it separates the values listed.
    EXPECT_EQ(InfoUrl::make("https://h", "/p", {{"query", "a b+c/é"}, {"inc", "x+y"}}),
              "https://h/p?query=a%20b%2Bc%2F%C3%A9&inc=x+y");
    EXPECT_EQ(InfoUrl::encodePathSegment("Foo_bar_(1999).jpg"), "Foo_bar_(1999).jpg");
    // These characters would otherwise end the segment or start an escape; encoded, the name
    // remains a single segment.
    EXPECT_EQ(InfoUrl::encodePathSegment("a/b?c#d%"), "a%2Fb%3Fc%23d%25");
    EXPECT_TRUE(InfoUrl::isWebAddress("HTTPS://band.example/"));
    // Refused are other schemes, an address with no host, and one with a line break inside; the
    // scheme's case does not matter, as the line above shows.
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "https://", "smb://host/share",
                            "https://a.example/\nx"})
        EXPECT_FALSE(InfoUrl::isWebAddress(bad)) << bad;
    // The whole string must have the form, so a valid identifier followed by a path is refused,
    // and so are capitals. Wikidata's identifiers are held to the same: no leading zero and
    // nothing after the digits.
    EXPECT_TRUE(InfoUrl::isMbid("b10bbbfc-cf9e-42e0-be17-e2c3e1d2600d"));
    EXPECT_FALSE(InfoUrl::isMbid("b10bbbfc-cf9e-42e0-be17-e2c3e1d2600d/../x"));
    EXPECT_FALSE(InfoUrl::isMbid("B10BBBFC-CF9E-42E0-BE17-E2C3E1D2600D"));
    EXPECT_TRUE(InfoUrl::isWikidataId("Q1299"));
    EXPECT_FALSE(InfoUrl::isWikidataId("Q01"));
    EXPECT_FALSE(InfoUrl::isWikidataId("Q1/../P"));
}

}  // namespace
}  // namespace quavel
