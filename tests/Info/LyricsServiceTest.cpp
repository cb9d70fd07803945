// The lyrics service: the order of its sources, its cache, the online switch,
// and the lyrics service on loopback answering, missing and failing.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "Info/LrcLib.h"
#include "Info/LyricsService.h"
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

using Kind = LyricsResult::Kind;
using test::FakeMusicServices;

// Three stamped lines are the fewest that count as synced lyrics; with two, the text is kept as
// plain words.
const char* kSynced = "[00:01.00]uno\n[00:02.00]dos\n[00:03.00]tres";

// A null pointer becomes a JSON null, which the reader must tell from an empty string: a null
// `plain` lets the words be joined from the synced lines, an empty one does not.
std::string record(double duration, const char* synced, const char* plain, bool instrumental = false) {
    Json r = {{"trackName", "Song"}, {"duration", duration}, {"instrumental", instrumental}};
    r["syncedLyrics"] = synced ? Json(synced) : Json(nullptr);
    r["plainLyrics"] = plain ? Json(plain) : Json(nullptr);
    return r.dump();
}

struct LyricsServiceTest : ::testing::Test {
    // The expected sources and messages are compared as Spanish text, so the language is set
    // before anything else in the fixture is built.
    test::ScopedLanguage spanish{"es"};
    std::string dir = test::makeTempDir("lyrics");
    Settings settings{dir + "/settings.json"};
    ManualClock clock;
    FakeMusicServices fake;
    std::vector<std::string> tagTexts;
    // Members are built in the order they are declared and destroyed in reverse. `make()` uses the
    // folder, the settings and the clock, and the service works on them afterwards, so it has to
    // stay below them.
    std::unique_ptr<LyricsService> service = make();
    Track track;

    // Each call gives a new service over the same cache folder, which lets a test check that an
    // answer outlives the service that fetched it.
    std::unique_ptr<LyricsService> make() {
        // The tag reader looks at `tagTexts` when it is called, so a test can change the tags
        // after the service is built. It ignores the path it is given.
        return std::make_unique<LyricsService>(LyricsService::Parts{
            Http::shared(), clock, settings, dir + "/cache", [this](const std::string&) { return tagTexts; }});
    }
    void SetUp() override {
        fake.pointAt(settings);
        track.path = dir + "/Song.flac";
        track.artist = "Ana & Bob";
        // The bracketed note here and the "&" in the artist make the exact request differ from the
        // search, which asks for just "Song" by "Ana".
        track.title = "Song (Live at the Hall)";
        track.album = "Al";
        // The half second makes the rounding visible: 200.5 is asked for and keyed as 201.
        track.duration = 200.5;
    }
    size_t requests() const { return fake.targets().size(); }
};

TEST_F(LyricsServiceTest, TagsComeFirstThenTheFileBesideTheTrack) {
    // The first text is blank and has to be skipped, so the three synced lines can only come from
    // the second. Every lookup in this test passes true, which keeps a cached answer from hiding
    // the source that is being checked.
    tagTexts = {"  \n", "[00:01]a\n[00:02]b\n[00:03]c"};
    AtomicFile::write(dir + "/Song.txt", "plain words\n");
    LyricsResult result = service->lookupNow(track, true);
    ASSERT_EQ(result.kind, Kind::found);
    EXPECT_EQ(result.lyrics->source, "Incrustada en el archivo");
    EXPECT_EQ(result.lyrics->synced->size(), 3u);

    tagTexts.clear();
    AtomicFile::write(dir + "/Song.LRC", "   ");  // empty: passed over
    result = service->lookupNow(track, true);
    ASSERT_EQ(result.kind, Kind::found);
    EXPECT_EQ(result.lyrics->source, "Archivo .txt junto a la pista");
    EXPECT_EQ(result.lyrics->plain, "plain words");

    // Song.txt still exists, so this shows that the .lrc file goes before the .txt one and that
    // its extension is matched in upper case too.
    AtomicFile::write(dir + "/Song.LRC", "[00:01]a\n[00:02]b\n[00:03]c");
    EXPECT_EQ(service->lookupNow(track, true).lyrics->source, "Archivo .lrc junto a la pista");
    // Song.lrc and Song.LRC are two files where names are case-sensitive. Bytes that are not UTF-8
    // in one of them must not send the lookup on to the .txt file.
    AtomicFile::write(dir + "/Song.lrc", "\xff\xfe not UTF-8");
    EXPECT_EQ(service->lookupNow(track, true).lyrics->source, "Archivo .lrc junto a la pista");
    EXPECT_EQ(requests(), 0u);
}

TEST_F(LyricsServiceTest, AFifoBesideTheTrackIsPassedOver) {
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing does
    // here: a lookup that opened it like a plain file would hang.
    ASSERT_EQ(mkfifo((dir + "/Song.lrc").c_str(), 0600), 0);
    AtomicFile::write(dir + "/Song.txt", "words");
    settings.set("lyricsOnline", false);
    EXPECT_EQ(service->lookupNow(track, false).lyrics->source, "Archivo .txt junto a la pista");
}

TEST_F(LyricsServiceTest, AnExactAnswerIsCachedForGoodAndServedWhileSwitchedOff) {
    // With no tags and no file beside the track, the lookup goes on to the service.
    fake.answer("/lrclib/api/get", 200, record(200, kSynced, "uno\ndos\ntres"));
    LyricsResult result = service->lookupNow(track, false);
    ASSERT_EQ(result.kind, Kind::found);
    EXPECT_EQ(result.lyrics->source, "LRCLIB");
    // An exact answer ends the lookup, so no search follows it.
    ASSERT_EQ(requests(), 1u);
    EXPECT_EQ(fake.targets()[0],
              "/lrclib/api/get?artist_name=Ana%20%26%20Bob&track_name=Song%20%28Live%20at%20the%20Hall%29"
              "&album_name=Al&duration=201");

    settings.set("lyricsOnline", false);
    // 1e8 seconds are more than three years. A found answer has no lifetime that ends, unlike a
    // miss.
    clock.advance(1e8);
    // The new service has nothing in memory and may not go online, so the equal result has to come
    // from the cache folder.
    EXPECT_EQ(make()->lookupNow(track, false), result);
    EXPECT_EQ(requests(), 1u);
}

TEST_F(LyricsServiceTest, MissesLastSevenDaysAndTheSwitchStopsAnyRequest) {
    fake.answer("/lrclib/api/search", 200, "[]");
    const LyricsResult miss = service->lookupNow(track, false);
    EXPECT_EQ(miss, LyricsResult::notFound("No hay letra para esta canción en LRCLIB."));
    ASSERT_EQ(requests(), 2u);
    // The exact request brought nothing, so the search follows with looser terms: the first artist
    // alone and the title without its bracketed note.
    EXPECT_EQ(fake.targets()[1], "/lrclib/api/search?artist_name=Ana&track_name=Song");

    // Six days are within the seven that a miss lasts, so the cached miss answers, with a message
    // of its own. Two more days make eight: the entry has expired, and the switch then decides the
    // message. Neither lookup sends a request.
    clock.advance(6 * 86400);
    settings.set("lyricsOnline", false);
    EXPECT_EQ(service->lookupNow(track, false),
              LyricsResult::notFound("No se encontró la letra (se volverá a buscar en unos días)."));
    clock.advance(2 * 86400);
    EXPECT_EQ(service->lookupNow(track, false).message,
              "Esta canción no trae letra y la búsqueda en Internet está desactivada (Ajustes ▸ Información).");
    EXPECT_EQ(requests(), 2u);

    // Refresh skips the cache; the new answer replaces the entry.
    settings.set("lyricsOnline", true);
    fake.answer("/lrclib/api/get", 200, record(200, nullptr, "words"));
    EXPECT_EQ(service->lookupNow(track, true).kind, Kind::found);
    // The service now fails, so "words" can only come from the cache: the refresh must have
    // written over the old miss.
    fake.answer("/lrclib/api/get", 500, "");
    EXPECT_EQ(service->lookupNow(track, false).lyrics->plain, "words");
}

TEST_F(LyricsServiceTest, OnlyADefiniteAnswerIsRememberedAsAMiss) {
    struct Case {
        const char* name;
        int status;  // of the search; 0: the connection drops
        const char* body;
        Kind kind;
        // Whether the cache folder holds anything after the lookup.
        bool cached;
    };
    // An empty list and a 404 both say that there are no such lyrics. The other cases say nothing
    // about the song, so they must leave no entry, or a passing fault would hide the lyrics for
    // days.
    for (const Case& c : std::vector<Case>{{"empty list", 200, "[]", Kind::notFound, true},
                                           {"not found", 404, "{}", Kind::notFound, true},
                                           {"server error", 500, "{}", Kind::failed, false},
                                           {"rate limited", 429, "{}", Kind::failed, false},
                                           {"not JSON", 200, "<html>", Kind::failed, false},
                                           {"wrong shape", 200, R"([{"duration":"long"}])", Kind::failed, false},
                                           {"dropped", 0, "", Kind::failed, false}}) {
        SCOPED_TRACE(c.name);
        // The cases share one track and so one cache key: a miss left by the case before would
        // answer this one without a request.
        std::filesystem::remove_all(dir + "/cache");
        // The exact request misses in each case, which leaves the outcome to the search.
        fake.answer("/lrclib/api/get", 404, "{}");
        if (c.status)
            fake.answer("/lrclib/api/search", c.status, c.body);
        else
            fake.drop("/lrclib/api/search");
        const LyricsResult result = service->lookupNow(track, false);
        EXPECT_EQ(result.kind, c.kind);
        // `rfind` with position 0 tests for a prefix; the detail after it is left open.
        if (c.kind == Kind::failed) { EXPECT_EQ(result.message.rfind("No se pudo consultar LRCLIB: ", 0), 0u); }
        // `is_empty` throws for a path that does not exist, so `exists` has to be asked first.
        EXPECT_EQ(std::filesystem::exists(dir + "/cache") && !std::filesystem::is_empty(dir + "/cache"), c.cached);
    }
}

TEST(LrcLib, TheSearchPrefersCloseSyncedRecords) {
    using LrcLib::Item;
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::optional<std::string> plain;
        std::string source;
        bool synced;
    };
    // The tests below look for 200 s, so these records are 4.5, 3, 10 and 16 s away, and the one
    // without a duration counts as 0.
    const Item synced45{204.5, false, "s45", "[00:01]a\n[00:02]b\n[00:03]c"};
    const Item plain3{203, false, "p3", std::nullopt};
    const Item both10{210, false, "p10", "[00:01]a\n[00:02]b\n[00:03]c"};
    const Item far16{216, false, "p16", std::nullopt};
    const Item noDuration{0, false, "p0", std::nullopt};
    // Synced lines win only within 4 s: at 4.5 s they lose to plain words 3 s away, and at 2 s
    // they win. At 10 s the words are kept but the times are dropped, since they would not fit,
    // and the source says that it is another version.
    for (const Case& c : std::vector<Case>{
             {"plain at 3 s beats synced at 4.5 s", {synced45, plain3}, "p3", "LRCLIB", false},
             {"other version keeps only the words", {both10}, "p10", "LRCLIB (otra versión)", false},
             {"synced within 4 s", {plain3, Item{202, false, "s2", "[00:01]a\n[00:02]b\n[00:03]c"}}, "s2", "LRCLIB", true}}) {
        SCOPED_TRACE(c.name);
        const auto lyrics = LrcLib::choose(c.items, 200);
        ASSERT_TRUE(lyrics);
        EXPECT_EQ(lyrics->plain, c.plain);
        EXPECT_EQ(lyrics->source, c.source);
        EXPECT_EQ(lyrics->synced.has_value(), c.synced);
    }
    EXPECT_FALSE(LrcLib::choose({far16}, 200));
    // A duration of 0 is 200 s away from this track but only 3 s from the one below, so there it
    // is accepted.
    EXPECT_FALSE(LrcLib::choose({noDuration}, 200));
    EXPECT_TRUE(LrcLib::choose({noDuration}, 3));
}

TEST(LrcLib, TitlesArtistsAndSeconds) {
    EXPECT_EQ(LrcLib::cleanTitle("Word (Live at Some Hall)"), "Word");
    EXPECT_EQ(LrcLib::cleanTitle("Word - Remastered 2011"), "Word");
    // "Olive" merely contains "live" and the note is cut all the same, while "(Acoustic)" below
    // stays.
    EXPECT_EQ(LrcLib::cleanTitle("Word [Olive Tree]"), "Word");
    EXPECT_EQ(LrcLib::cleanTitle("Word (Acoustic)"), "Word (Acoustic)");
    EXPECT_EQ(LrcLib::searchArtist("A & B & C"), "A");
    // Only an ampersand with spaces around it parts two artists.
    EXPECT_EQ(LrcLib::searchArtist("A&B"), "A&B");
    EXPECT_EQ(LrcLib::wholeSeconds(200.5), 201);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion.
    EXPECT_EQ(LrcLib::wholeSeconds(std::nan("")), 0);
    EXPECT_EQ(LrcLib::wholeSeconds(-3), 0);
}

TEST(LrcLib, RecordsMakeLyrics) {
    // An instrumental record drops its words even when it carries some.
    EXPECT_TRUE(LrcLib::make({0, true, "x", "y"})->instrumental);
    EXPECT_FALSE(LrcLib::make({0, true, "x", "y"})->plain);
    EXPECT_EQ(LrcLib::make({0, false, std::nullopt, kSynced})->plain, "uno\ndos\ntres");
    // An empty plain text is kept as it is; only a missing one is filled from the synced lines.
    EXPECT_EQ(LrcLib::make({0, false, "", kSynced})->plain, "");
    // One stamp is too few for synced lyrics, but the plain text still makes a result, untrimmed.
    EXPECT_EQ(LrcLib::make({0, false, "  p ", "[00:01]only"})->plain, "  p ");
    EXPECT_FALSE(LrcLib::make({0, false, "", std::nullopt}));
}

TEST_F(LyricsServiceTest, TracksWithTheSameKeyShareOneCacheFile) {
    Track other = track;
    other.path = "/elsewhere/x.mp3";
    // 200.9 rounds to 201 just as 200.5 does, so the keys agree. The path and the album differ but
    // are not part of the key.
    other.duration = 200.9;
    other.album = "Other";
    EXPECT_EQ(LyricsService::key(track), LyricsService::key(other));
    other.duration = std::numeric_limits<double>::infinity();
    // The literal is split because a hex escape takes in all the hex digits that follow it: in one
    // piece, the final 0 would be read as part of the escape. An infinite duration is keyed as 0.
    EXPECT_EQ(LyricsService::key(other), "Ana & Bob\x1fSong (Live at the Hall)\x1f" "0");
}

// The process's service reads the settings shared at each use: tests swap
// their own settings in and destroy them afterwards, so it must not keep the
// ones it met first.
TEST_F(LyricsServiceTest, TheSharedServiceReadsTheSettingsSharedAtEachUse) {
    fake.answer("/lrclib/api/get", 500, "");
    struct Restore {
        // The shared pointer is cleared however the test ends, before the fixture's settings are
        // destroyed.
        ~Restore() { Settings::setShared(nullptr); }
    } restore;
    {
        Settings off{dir + "/off.json"};
        off.set("lyricsOnline", false);
        Settings::setShared(&off);
        LyricsService::shared().lookupNow(track, true);
        // This has to happen before the brace below destroys `off`, or the shared pointer would
        // dangle.
        Settings::setShared(&settings);  // online, at the fake
    }
    EXPECT_EQ(requests(), 0u);
    LyricsService::shared().lookupNow(track, true);
    EXPECT_GE(requests(), 1u);
}

// A quit while two lookups wait on a service that does not answer and a
// third waits its turn: the requests end at once, nothing is answered or
// asked after, and no thread of the service is left to run on past main.
TEST_F(LyricsServiceTest, AStopEndsTheLookupsUnderWayAndLeavesNoThread) {
    fake.hold("/lrclib/api/get");
    int answered = 0;
    // Two of the lookups get a thread and send their request; the third waits in the queue.
    for (int i = 0; i < 3; ++i) service->lookup(track, true, [&](LyricsResult) { ++answered; });
    ASSERT_TRUE(fake.waitForRequests(2));
    const int threads = test::threadsNamed("Quavel.lyrics");  // the process's own service's too
    service->stop();
    // The count is read right after `stop()` returns, so `stop()` has to wait for its threads to
    // end and not merely tell them to.
    EXPECT_EQ(test::threadsNamed("Quavel.lyrics"), threads - 2);
    QCoreApplication::processEvents();  // an answer posted would be handed on here
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(requests(), 2u);
}

}  // namespace
}  // namespace quavel
