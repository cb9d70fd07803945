// The information service against the services on loopback: the artist and
// album sheets, the cache and its lifetimes, the online switch, failing wiki
// sites, the album credits from search to release, and the lookups under way
// at quit.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Info/InfoOrigins.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "support/FakeMusicServices.h"
#include "support/QuittingProcess.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// The same identifier is written out again in the artist record below, so the two have to change
// together.
const std::string kArtist = "11111111-1111-4111-8111-111111111111";
const std::string kGroup = "22222222-2222-4222-8222-222222222222";
const std::string kRelease = "33333333-3333-4333-8333-333333333333";
constexpr double kDay = 86400;

// "backward" relations are the members of this artist, "forward" ones the groups it belongs to.
// Ann appears twice to check that her periods are merged, Supergroup twice to check that it is
// listed once, and one relation has an artist without a name, which must be skipped.
const char* kArtistLookup = R"({"id":"11111111-1111-4111-8111-111111111111","name":"The Bänd","type":"Group",
  "disambiguation":"","country":"GB","area":{"name":"United Kingdom"},"begin-area":{"name":"Liverpool"},
  "life-span":{"begin":"1960","end":"1970","ended":true},
  "genres":[{"name":"rock","count":5},{"name":"pop","count":7}],
  "relations":[
    {"type":"member of band","direction":"backward","artist":{"name":"Ann"},"begin":"1970","end":"1975","ended":true,
     "attributes":["guitar","original"]},
    {"type":"member of band","direction":"backward","artist":{"name":"Ann"},"begin":"1980","ended":false,
     "attributes":["bass","guitar"]},
    {"type":"member of band","direction":"backward","artist":{"name":"Cy"},"begin":"1965","end":"1966","ended":true},
    {"type":"member of band","direction":"backward","artist":{"name":"Bo"},"begin":"1962","ended":false},
    {"type":"member of band","direction":"forward","artist":{"name":"Supergroup"}},
    {"type":"member of band","direction":"forward","artist":{"name":"Supergroup"}},
    {"type":"member of band","artist":{}},
    {"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q1"}},
    {"type":"official homepage","url":{"resource":"https://band.example"}}]})";

// The same artist linking a homepage that is not a web address.
std::string withHomepage(const std::string& homepage) {
    // 20 is the length of the address being replaced. If the record above no longer held it,
    // `find` would give npos and `replace` would throw.
    std::string lookup = kArtistLookup;
    lookup.replace(lookup.find("https://band.example"), 20, homepage);
    return lookup;
}

// The entity has a page in both languages, so the Spanish one must be chosen. P18 names an image
// file, which goes before the thumbnail that comes with the introduction.
const char* kEntity = R"({"entities":{"Q1":{"sitelinks":{"eswiki":{"title":"The Bänd"},"enwiki":{"title":"Band"}},
  "claims":{"P18":[{"mainsnak":{"datavalue":{"value":"Foo bar (1999).jpg"}}}]}}}})";

// The blanks around the text are there to be trimmed.
const char* kIntro = R"({"query":{"pages":{"42":{"extract":"  Una banda.\n","thumbnail":{"source":"https://t/x.jpg"}}}}})";

struct MusicInfoServiceTest : ::testing::Test {
    test::ScopedLanguage spanish{"es"};
    std::string dir = test::makeTempDir("info");
    Settings settings{dir + "/settings.json"};
    test::FakeMusicServices fake;
    ManualClock clock;
    // The client comes before the service that is handed it. Its wait function does nothing, so
    // the spacing between requests costs the tests no time.
    MusicBrainzClient musicBrainz{{Http::shared(), clock, [this] { return InfoOrigins::from(settings); },
                                   [](double) {}}};
    MusicInfoService service{{Http::shared(), musicBrainz, clock, settings, dir + "/info"}};

    void SetUp() override { fake.pointAt(settings); }
    size_t requests() const { return fake.targets().size(); }

    // The first hit scores 99 but has another name; the one to take is the second, whose name
    // fits. The "?" at the end of the search path keeps its answer apart from that of the lookup,
    // whose path goes on with "/".
    void serveArtist() {
        fake.answer("/mb/ws/2/artist?", 200,
                    R"({"artists":[{"id":"x","name":"Another","score":99},{"id":")" + kArtist +
                        R"(","name":"The Band","score":100}]})");
        fake.answer("/mb/ws/2/artist/" + kArtist, 200, kArtistLookup);
        fake.answer("/wd/wiki/Special:EntityData/Q1.json", 200, kEntity);
        fake.answer("/wp/es/w/api.php", 200, kIntro);
    }
    void serveAlbum() {
        fake.answer("/mb/ws/2/release-group?", 200,
                    R"({"release-groups":[{"id":")" + kGroup + R"(","title":"Abbey Road","score":80}]})");
        fake.answer("/mb/ws/2/release-group/" + kGroup, 200, R"({"title":"Abbey Road","primary-type":"Album",
          "secondary-types":["Live"],"first-release-date":"1969-09-26",
          "artist-credit":[{"name":"A","joinphrase":" & "},{"name":"B"}],"genres":[{"name":"rock","count":1}],
          "relations":[{"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q2"}}]})");
        // The labels come from the earliest dated release that has a real one. 1969 only has "[no
        // label]", so 1970 is used and its repeated Apple is listed once. EMI is later, and the
        // release without a date does not go first.
        fake.answer("/mb/ws/2/release?release-group=" + kGroup + "&inc=labels", 200, R"({"releases":[
          {"date":"1987","label-info":[{"label":{"name":"EMI"}}]},
          {"label-info":[{"label":{"name":"Late"}}]},
          {"date":"1969-09-26","label-info":[{"label":{"name":"[no label]"}}]},
          {"date":"1970","label-info":[{"label":{"name":"Apple"}},{"label":{"name":"Apple"}},{"catalog":"x"}]}]})");
        // Only an English page is linked, so the introduction has to fall back from Spanish to
        // English.
        fake.answer("/wd/wiki/Special:EntityData/Q2.json", 200, R"({"entities":{"Q2":{"sitelinks":{"enwiki":{"title":"Abbey Road"}}}}})");
        fake.answer("/wp/en/w/api.php", 200, R"({"query":{"pages":{"1":{"extract":"An album."}}}})");
    }
};

TEST_F(MusicInfoServiceTest, ArtistSheetFromEverySource) {
    serveArtist();
    const InfoResult<ArtistInfo> result = service.artistNow("The Band", false);
    ASSERT_EQ(result.kind, InfoResult<ArtistInfo>::Kind::found) << result.message;
    ArtistInfo expected;
    expected.name = "The Bänd";
    expected.mbid = kArtist;
    expected.type = "Group";
    expected.country = "GB";
    expected.area = "United Kingdom";
    expected.beginArea = "Liverpool";
    expected.begin = "1960";
    expected.end = "1970";
    expected.ended = true;
    // Genres are ordered by their count, 7 before 5, and get a capital.
    expected.genres = {"Pop", "Rock"};
    // Current members come first, then former ones, each group by its first year: Bo 1962, Ann
    // 1970, then Cy, though he began in 1965. Ann's two periods become one, from 1970 and with no
    // end because the second is still open; "original" is no instrument and is dropped.
    expected.members = {{"Bo", "1962", std::nullopt, {}, true},
                        {"Ann", "1970", std::nullopt, {"bass", "guitar"}, true},
                        {"Cy", "1965", "1966", {}, false}};
    expected.memberOf = {"Supergroup"};
    expected.bio = "Una banda.";
    expected.bioLang = "es";
    // The address is built from the title of the page: the space becomes an underscore and "ä" its
    // two UTF-8 bytes, percent-encoded.
    expected.wikiURL = fake.base() + "/wp/es/wiki/The_B%C3%A4nd";
    expected.imageURL = fake.base() + "/commons/wiki/Special:FilePath/Foo_bar_(1999).jpg?width=600";
    expected.homepage = "https://band.example";
    EXPECT_EQ(*result.value, expected);
    const auto targets = fake.targets();
    // One request for each step: the search, the artist, the Wikidata entity and the introduction.
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[0], "/mb/ws/2/artist?query=artist%3A%28The%20Band%29&limit=8&fmt=json");
    EXPECT_EQ(targets[1], "/mb/ws/2/artist/" + kArtist + "?inc=url-rels+artist-rels+genres&fmt=json");

    // Served from the cache, whatever the letter case, also while switched off.
    settings.set("infoOnline", false);
    // A found sheet lasts 30 days: at 29 the cache still answers although the switch is off, and
    // at 31 the entry has expired and only the switched-off result is left.
    clock.advance(29 * kDay);
    EXPECT_EQ(service.artistNow("THE BAND", false), result);
    EXPECT_EQ(requests(), 4u);
    clock.advance(2 * kDay);
    EXPECT_EQ(service.artistNow("The Band", false),
              InfoResult<ArtistInfo>::switchedOff(
                  "La información en Internet está desactivada (Ajustes ▸ Información)."));
    EXPECT_EQ(requests(), 4u);
}

TEST_F(MusicInfoServiceTest, OnlyWebAddressesReachTheSheet) {
    serveArtist();
    fake.answer("/mb/ws/2/artist/" + kArtist, 200, withHomepage("file:///etc/passwd"));
    // This entity has no P18, so the thumbnail is the only image on offer. It is not a web address
    // either and is dropped.
    fake.answer("/wd/wiki/Special:EntityData/Q1.json", 200, R"({"entities":{"Q1":{"sitelinks":{"eswiki":{"title":"B"}}}}})");
    fake.answer("/wp/es/w/api.php", 200, R"({"query":{"pages":{"1":{"extract":"x","thumbnail":{"source":"javascript:x"}}}}})");
    const auto result = service.artistNow("The Band", false);
    // A bad link costs only its own field; the rest of the sheet is still given.
    ASSERT_EQ(result.kind, InfoResult<ArtistInfo>::Kind::found);
    EXPECT_FALSE(result.value->homepage);
    EXPECT_FALSE(result.value->imageURL);
}

TEST_F(MusicInfoServiceTest, ArtistCandidatesAndMisses) {
    // The name fits exactly, but a score of 89 is too low for the hit to be taken, so the search
    // goes on to the next candidate.
    fake.answer("/mb/ws/2/artist?", 200, R"({"artists":[{"id":"x","name":"Crosby, Stills, Nash & Young","score":89}]})");
    EXPECT_EQ(service.artistNow("Crosby, Stills, Nash & Young", false),
              InfoResult<ArtistInfo>::notFound("No hay ficha de «Crosby, Stills, Nash & Young» en MusicBrainz."));
    auto targets = fake.targets();
    // The full name is tried first, then the part before " & ", then the part before the first
    // comma, in case the name joins several artists.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_NE(targets[1].find("artist%3A%28Crosby%2C%20Stills%2C%20Nash%29"), std::string::npos);
    EXPECT_NE(targets[2].find("artist%3A%28Crosby%29"), std::string::npos);

    // The miss is remembered for 3 days.
    clock.advance(2 * kDay);
    EXPECT_EQ(service.artistNow("Crosby, Stills, Nash & Young", false).kind, InfoResult<ArtistInfo>::Kind::notFound);
    EXPECT_EQ(requests(), 3u);
    // Four days in all, past the three that a miss lasts, so the artist is asked for again. The
    // first search fails, and the other two candidates are not tried: the count goes from 3 to
    // just 4.
    clock.advance(2 * kDay);
    fake.answer("/mb/ws/2/artist?", 503, "");
    EXPECT_EQ(service.artistNow("Crosby, Stills, Nash & Young", false),
              InfoResult<ArtistInfo>::failed(
                  "MusicBrainz respondió con el código 503. Prueba de nuevo en unos segundos."));
    // A failure leaves the older entry as it was.
    EXPECT_EQ(requests(), 4u);
}

TEST_F(MusicInfoServiceTest, ASheetBuiltWhileWikipediaFailsIsAskedAgainSoon) {
    serveArtist();
    fake.answer("/wp/es/w/api.php", 503, "");
    const auto first = service.artistNow("The Band", false);
    ASSERT_EQ(first.kind, InfoResult<ArtistInfo>::Kind::found);
    EXPECT_FALSE(first.value->bio);
    // The image file is named by Wikidata, which did answer, so it is still shown without the
    // introduction.
    EXPECT_EQ(first.value->imageURL, fake.base() + "/commons/wiki/Special:FilePath/Foo_bar_(1999).jpg?width=600");
    const size_t asked = requests();
    // After two days the incomplete sheet is still served from the cache. After four it is asked
    // for again, long before the 30 days of a complete one, so a passing fault does not leave the
    // artist without a biography for a month.
    clock.advance(2 * kDay);
    EXPECT_EQ(service.artistNow("The Band", false), first);
    EXPECT_EQ(requests(), asked);
    clock.advance(2 * kDay);
    fake.answer("/wp/es/w/api.php", 200, kIntro);
    EXPECT_EQ(service.artistNow("The Band", false).value->bio, "Una banda.");
    EXPECT_GT(requests(), asked);
}

TEST_F(MusicInfoServiceTest, AlbumSheetWithLabelsAndAnEnglishIntroduction) {
    serveAlbum();
    // The edition note is cut for the search, and the sheet then carries the title as MusicBrainz
    // has it.
    const auto result = service.albumNow("Abbey Road (Remastered 2009)", "A & B", false);
    ASSERT_EQ(result.kind, InfoResult<AlbumInfo>::Kind::found) << result.message;
    const AlbumInfo expected{"Abbey Road", "A & B", kGroup, "Album", {"Live"}, "1969-09-26", {"Rock"},
                             {"Apple"}, "An album.", "en", fake.base() + "/wp/en/wiki/Abbey_Road"};
    EXPECT_EQ(*result.value, expected);
    // The ampersand has a meaning in the query syntax, so it gets a backslash before it is
    // percent-encoded: %5C%26.
    EXPECT_EQ(fake.targets()[0],
              "/mb/ws/2/release-group?query=releasegroup%3A%28Abbey%20Road%29%20AND%20artist%3A%28A%20%5C%26%20B%29"
              "&limit=8&fmt=json");
}

TEST_F(MusicInfoServiceTest, AlbumSearchTitlesDropEditionNotes) {
    fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
    struct Case {
        const char* title;
        const char* searched;
    };
    // Notes on the edition or the disc are cut, in square brackets too and several in a row.
    // "(Live)" stays, because it tells one album from another, and its brackets are escaped so
    // that they do not group terms.
    for (const Case& c : std::vector<Case>{{"OK Computer [Deluxe Edition]", "OK%20Computer"},
                                           {"Album (CD 2)", "Album"},
                                           {"Album (cd2) ", "Album"},
                                           {"Album (Edición especial)", "Album"},
                                           {"Nevermind (Live)", "Nevermind%20%5C%28Live%5C%29"},
                                           {"A (Deluxe) (Bonus Tracks)", "A"},
                                           {"Song (Disco Mix)", "Song"}}) {
        EXPECT_EQ(service.albumNow(c.title, "X", false),
                  InfoResult<AlbumInfo>::notFound("No hay ficha de este álbum en MusicBrainz (¿recopilatorio propio?)."));
        // The text that follows the term is part of what is looked for, so a title with a leftover
        // note would not pass.
        EXPECT_NE(fake.targets().back().find(std::string("releasegroup%3A%28") + c.searched + "%29%20AND"),
                  std::string::npos)
            << c.title << " → " << fake.targets().back();
    }
    // This title was just searched for, so the miss now comes from the cache, whose message is
    // shorter than that of a fresh one.
    EXPECT_EQ(service.albumNow("Song (Disco Mix)", "X", false),
              InfoResult<AlbumInfo>::notFound("No hay ficha de este álbum en MusicBrainz."));
}

TEST_F(MusicInfoServiceTest, CacheEntriesAndTheirLifetimes) {
    // The key is made of the language, the kind, the artist and the title. Letter case does not
    // count, as the equal paths below show.
    const std::string key = "es:album:X\x1fT";
    const std::string path = service.cache().path(key);
    EXPECT_EQ(path, service.cache().path("ES:ALBUM:x\x1ft"));
    // Writes an entry by hand, as old as `age` says. An empty `value` leaves only the date, which
    // is how a miss is stored; the values passed in end with a comma because the date follows
    // them.
    const auto write = [&](const std::string& value, double age) {
        // The folder does not exist until something is written to it.
        std::filesystem::create_directories(dir + "/info");
        AtomicFile::write(path, R"({)" + value + R"("date":")" + InfoCache::isoDate(clock.now() - age) + R"("})");
    };
    const std::string sheet = R"("value":{"title":"T","artist":"X","mbid":"m","secondaryTypes":[],"genres":[],"labels":[]},)";
    struct Case {
        const char* name;
        std::string value;
        double age;
        bool fresh;
    };
    // A sheet lasts 30 days and a miss 3, so both are tried a day to either side. A date in the
    // future, as after the clock was set back, still counts as fresh. An entry whose value cannot
    // be read is treated as if it were not there.
    for (const Case& c : std::vector<Case>{{"found, 29 days", sheet, 29 * kDay, true},
                                           {"found, 31 days", sheet, 31 * kDay, false},
                                           {"miss, 2 days", "", 2 * kDay, true},
                                           {"miss, 4 days", "", 4 * kDay, false},
                                           {"from the future", sheet, -5 * kDay, true},
                                           {"broken value", R"("value":{"title":1},)", 0, false}}) {
        write(c.value, c.age);
        fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
        const size_t before = requests();
        service.albumNow("T", "X", false);
        // A fresh entry is one that answers without adding a request.
        EXPECT_EQ(requests() == before, c.fresh) << c.name;
    }
    // The broken entry was replaced by the new miss.
    EXPECT_EQ(service.albumNow("T", "X", false).kind, InfoResult<AlbumInfo>::Kind::notFound);

    // A deleted folder is made again by the next write.
    std::filesystem::remove_all(dir + "/info");
    service.albumNow("T", "X", true);
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(MusicInfoServiceTest, MalformedAnswersFailWithoutAnEntry) {
    fake.answer("/mb/ws/2/release-group?", 200, "{\"release-groups\": [");
    const auto result = service.albumNow("T", "X", false);
    EXPECT_EQ(result.kind, InfoResult<AlbumInfo>::Kind::failed);
    EXPECT_EQ(result.message, "La respuesta de MusicBrainz no se pudo leer.");
    // With no entry written, the next lookup asks again instead of reporting a miss for days.
    EXPECT_FALSE(std::filesystem::exists(service.cache().path("es:album:X\x1fT")));
    fake.drop("/mb/ws/2/release-group?");
    // Only the start of the message is checked; what follows is the detail of the failed
    // connection.
    EXPECT_EQ(service.albumNow("T", "X", false).message.rfind("No hay conexión con MusicBrainz: ", 0), 0u);
}

TEST_F(MusicInfoServiceTest, CreditsFromTheAlbumsBestRelease) {
    serveAlbum();
    // The album has two tracks here. The first release has 3; the second is official and has 1 + 1
    // over two discs, so it is the one whose credits are read.
    fake.answer("/mb/ws/2/release?release-group=" + kGroup + "&inc=media", 200,
                R"({"releases":[{"id":"44444444-4444-4444-8444-444444444444","media":[{"track-count":3}]},
                                {"id":")" + kRelease + R"(","status":"Official","media":[{"track-count":1},{"track-count":1}]}]})");
    // Credits are gathered at three depths: on the release, on each recording, and on the work
    // that the recording performs, which is where the composer is found. A relation that points at
    // a label is skipped, even when its type is producer.
    fake.answer("/mb/ws/2/release/" + kRelease, 200, R"({"id":"r","relations":[
        {"target-type":"artist","type":"producer","attributes":["co"],"artist":{"id":"p","name":"Pat"}}],
      "media":[{"tracks":[{"recording":{"relations":[
          {"target-type":"artist","type":"instrument","attributes":["guest","Electric Guitar"],"artist":{"id":"g","name":"Gil"}},
          {"target-type":"work","type":"performance","work":{"relations":[
              {"target-type":"artist","type":"composer","artist":{"id":"g","name":"Gil"}}]}}]}}]},
        {"tracks":[{"recording":{"relations":[
          {"target-type":"artist","type":"mix","artist":{"name":"Mo"}},
          {"target-type":"label","type":"producer","artist":{"name":"Nobody"}}]}}]}]})");
    const auto result = service.creditsNow("Abbey Road", "A & B", 2, false);
    ASSERT_EQ(result.kind, InfoResult<AlbumCredits>::Kind::found) << result.message;
    // The groups come in a fixed order: performers, composition, production, sound. Gil has an
    // entry in two of them. "guest" is not shown, while "co" turns the producer into a
    // co-producer. Pat's credit belongs to the whole release, so his list of numbers is empty,
    // where Gil has 1 and Mo has 2.
    const AlbumCredits expected{kRelease,
                                {{"Gil", "g", {"guitarra eléctrica"}, {1}, "Intérpretes"},
                                 {"Gil", "g", {"Música"}, {1}, "Composición"},
                                 {"Pat", "p", {"Coproducción"}, {}, "Producción"},
                                 {"Mo", std::nullopt, {"Mezcla"}, {2}, "Sonido"}}};
    EXPECT_EQ(*result.value, expected);

    // Cached for 30 days; a refresh asks again but takes the album sheet from its cache.
    const size_t asked = requests();
    EXPECT_EQ(service.creditsNow("abbey road", "a & b", 2, false), result);
    EXPECT_EQ(requests(), asked);
    EXPECT_EQ(service.creditsNow("Abbey Road", "A & B", 2, true), result);
    // The two requests are the list of releases and the chosen release; asking for the album sheet
    // again would add more.
    EXPECT_EQ(requests(), asked + 2);
}

TEST_F(MusicInfoServiceTest, CreditsRememberOnlyDefiniteMisses) {
    // The album sheet fails: nothing is remembered.
    fake.answer("/mb/ws/2/release-group?", 500, "");
    EXPECT_EQ(service.creditsNow("T", "X", 1, false).kind, InfoResult<AlbumCredits>::Kind::failed);
    // The credits start from the album sheet, and a failure there must not be stored as an album
    // without credits.
    EXPECT_FALSE(std::filesystem::exists(service.cache().path("credits:X\x1fT")));
    // MusicBrainz has no such album: remembered, with the later message.
    fake.answer("/mb/ws/2/release-group?", 200, R"({"release-groups":[]})");
    // The first answer is the miss of the album sheet itself, passed on. The second, below, is the
    // miss stored under the credits' own key, which has a message of its own.
    EXPECT_EQ(service.creditsNow("T", "X", 1, false),
              InfoResult<AlbumCredits>::notFound("No hay ficha de este álbum en MusicBrainz."));
    EXPECT_EQ(service.creditsNow("T", "X", 1, false),
              InfoResult<AlbumCredits>::notFound("MusicBrainz no tiene créditos de este álbum."));
    // Switched off: its own outcome, no request.
    settings.set("infoOnline", false);
    const size_t asked = requests();
    // "U" was never asked for, so no cached entry can answer in place of the switch.
    EXPECT_EQ(service.creditsNow("U", "X", 1, false).kind, InfoResult<AlbumCredits>::Kind::switchedOff);
    EXPECT_EQ(requests(), asked);
}

// The process's service reads the settings shared at each use: tests swap
// their own settings in and destroy them afterwards, so it must not keep the
// ones it met first.
TEST_F(MusicInfoServiceTest, TheSharedServiceReadsTheSettingsSharedAtEachUse) {
    using Kind = InfoResult<ArtistInfo>::Kind;
    fake.answer("/mb/ws/2/artist?", 500, "");
    struct Restore {
        // It runs however the test ends, so no later test finds a pointer to settings that are
        // gone.
        ~Restore() { Settings::setShared(nullptr); }
    } restore;
    {
        Settings off{dir + "/off.json"};
        off.set("infoOnline", false);
        Settings::setShared(&off);
        EXPECT_EQ(MusicInfoService::shared().artistNow("The Band", true).kind, Kind::switchedOff);
        // The swap comes before `off` is destroyed at the brace, so the shared pointer never
        // refers to settings that have ended.
        Settings::setShared(&settings);  // online, at the fake
    }
    EXPECT_EQ(MusicInfoService::shared().artistNow("The Band", true).kind, Kind::failed);
    // Exactly one request: the lookup with the switch off sent none, and the failing one stopped
    // at its first answer.
    EXPECT_EQ(requests(), 1u);
}

// The quitting program for the test below, in a process of its own: lookups
// of each kind while the services hold the first request unanswered, then the
// service ended as main() ends it; it says how long that took and how many of
// its threads are left, and returns, so the process ends as the program does.
QUAVEL_QUITTING_CHILD(MusicInfoServiceQuits) {
    test::FakeMusicServices fake;
    fake.hold(test::FakeMusicServices::kMusicBrainz);
    // The shared settings can be changed freely here, since this process runs nothing but this
    // child.
    fake.pointAt(Settings::shared());
    MusicInfoService& service = MusicInfoService::shared();
    // The callbacks only print a word, which the test then looks for in the output: an answer
    // after the quit would show up there.
    service.artist("Ana", false, [](InfoResult<ArtistInfo>) { std::printf("answered\n"); });
    service.album("Mar de fondo", "Ana", false, [](InfoResult<AlbumInfo>) { std::printf("answered\n"); });
    service.credits("Luz norte", "Bruno", 1, false, [](InfoResult<AlbumCredits>) { std::printf("answered\n"); });
    if (!fake.waitForRequests(1)) std::printf("no request came\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the quit comes a moment into the wait
    // Real time is measured here, not a manual clock, because the point is how long a quit keeps
    // the user waiting.
    const auto begun = std::chrono::steady_clock::now();
    service.stop();
    std::printf("took %.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    // Counted after `stop()` has returned, so a thread that was only told to end could still show
    // up.
    std::printf("left %d\n", test::threadsNamed("Quavel.info"));
    // Flushed now so that the figures reach the test even if the process then ends badly.
    std::fflush(stdout);
    QCoreApplication::processEvents();  // an answer posted would be handed on here
    return 0;
}

// A quit while a lookup waits on a service that does not answer (and others
// wait their turn) ends the lookups at once: no thread of the service is left
// to run on into the end of the process, which ends cleanly.
TEST(MusicInfoServiceAtQuit, LookupsUnderWayEndWithTheQuitAndNoneRunsOnPastIt) {
    const test::QuitOutcome quit = test::runQuitting("MusicInfoServiceQuits");
    const std::string& out = quit.out;
    EXPECT_TRUE(quit.ended) << out;
    // The time is printed only after `stop()` returns, so finding it shows that the stop did not
    // hang.
    EXPECT_NE(out.find("took "), std::string::npos) << out;
    EXPECT_EQ(out.find("no request came"), std::string::npos) << out;
    // Before, the three threads were left, their lookup running into the end of the process.
    EXPECT_NE(out.find("left 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("answered"), std::string::npos) << out;
    const size_t took = out.find("took ");
    // The 5 skips "took ", and the next five characters hold the seconds with their three
    // decimals, as in 0.012.
    if (took != std::string::npos) std::printf("The service ended in %s s\n", out.substr(took + 5, 5).c_str());
}

}  // namespace
}  // namespace quavel
