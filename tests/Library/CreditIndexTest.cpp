// The credits index: merging credits, lookups by identifier and name, the
// file and its debounced save, and the crawl against a scripted service and
// against the information service on the services faked on loopback.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include <QCoreApplication>
#include <QSignalSpy>

#include "Library/CreditIndex.h"
#include "Info/InfoOrigins.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Platform/Http.h"
#include "Stores/StoreFiles.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "support/FakeMusicServices.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using Result = InfoResult<AlbumCredits>;
using test::movedAside;
using test::readBytes;
using test::writeBytes;

// The index files credits under the album's id, so the tests mostly vary only that; artist, year
// and tracks are fixed or empty.
Album album(const std::string& id, const std::string& title = "T") { return Album(id, title, "A", 0, {}); }

Credit credit(std::string name, std::optional<std::string> mbid, std::vector<std::string> roles) {
    return Credit{std::move(name), std::move(mbid), std::move(roles), {}, {}};
}

// A single turn may not be enough: a crawl asks for the next album only after the previous answer
// has been delivered, and each answer is queued for a later turn.
void drainMainLoop() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The members depend on their order: the folder comes first because the file name and the settings
// are built from it. Time moves only when a test advances the clock, so no test waits for a real
// delay.
struct CreditIndexTest : ::testing::Test {
    std::string dir = test::makeTempDir("credits");
    std::string file = dir + "/credits-index.json";
    ManualClock clock;
    Settings settings{dir + "/settings.json"};
    // Scripted service: answers in order, each on a later turn of the main loop.
    std::deque<Result> answers;
    std::vector<std::string> asked;
    // Notes the album and takes the next scripted answer; once the script has run out, it answers
    // with a failure. The answer is queued instead of given at once, so done() runs after the
    // lookup has returned, as with a real service.
    CreditIndex::CreditsLookup lookup = [this](const Album& a, std::function<void(Result)> done) {
        asked.push_back(a.id());
        Result r = answers.empty() ? Result::failed("none scripted") : answers.front();
        if (!answers.empty()) answers.pop_front();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, r] { done(r); }, Qt::QueuedConnection);
    };
    std::vector<Album> library;
    // Reads the library when it is called, so a test can fill it after the fixture has been built.
    CreditIndex::Albums albums = [this] { return library; };

    // The shared settings point at a member of the fixture, so TearDown() has to clear them before
    // that member is destroyed.
    void SetUp() override { Settings::setShared(&settings); }
    void TearDown() override { Settings::setShared(nullptr); }
};

TEST_F(CreditIndexTest, RecordMergesRolesPerPersonAndAlbum) {
    CreditIndex index(file, clock, lookup);
    QSignalSpy people(&index, &CreditIndex::peopleChanged);
    // Ana's two credits have the same identifier and become one entry, with repeated roles dropped
    // and the order of first appearance kept. Bob and Bób have no identifier; their names fold to
    // the same key, n:bob, and the first spelling stays.
    index.record(album("a"), {credit("Ana", "m1", {"piano", "voz", "piano"}), credit("Ana", "m1", {"composición", "voz"}),
                              credit("Bob", std::nullopt, {"producción"}), credit("Bób", std::nullopt, {"sonido"}),
                              credit("Cleo", "", {})});
    // Five credits make five signals although they describe only three people.
    EXPECT_EQ(people.count(), 5);  // one change per credit
    // The identifier decides who is meant: the new name is ignored, "voz" is already there, and
    // only "coros" is added.
    index.record(album("a"), {credit("Ana Renamed", "m1", {"voz", "coros"})});
    // Without an identifier this credit goes to n:ana and is not merged with the Ana known as m1.
    index.record(album("b"), {credit("ana", std::nullopt, {"voz"})});
    // An album without credits still counts as scanned, so a crawl will not ask for it again.
    index.record(album("c"), {});

    using Roles = std::map<std::string, std::vector<std::string>>;
    const std::map<std::string, CreditIndex::Entry> expected = {
        {"m1", {"Ana", "m1", Roles{{"a", {"piano", "voz", "composición", "coros"}}}}},
        {"n:bob", {"Bob", std::nullopt, Roles{{"a", {"producción", "sonido"}}}}},
        {"", {"Cleo", "", Roles{{"a", {}}}}},  // an empty identifier is still an identifier
        {"n:ana", {"ana", std::nullopt, Roles{{"b", {"voz"}}}}},
    };
    EXPECT_EQ(index.people(), expected);
    EXPECT_EQ(index.scanned(), (std::set<std::string>{"a", "b", "c"}));
}

TEST_F(CreditIndexTest, EntryLookups) {
    CreditIndex index(file, clock, lookup);
    index.record(album("a"), {credit("Ana", "m1", {"piano"}), credit("Zoë Keating", "m2", {"cello"})});
    index.record(album("b"), {credit("Ana", std::nullopt, {"voz"})});
    // The cases follow the order of the search: first the identifier, then the folded name as a
    // key, and last the name among people filed under an identifier. That is why "Ana" alone finds
    // the entry without an identifier, while "zoe keating" ends up at m2.
    struct Case {
        std::string name;
        std::optional<std::string> mbid;
        std::optional<std::string> foundName;
        std::optional<std::string> foundMbid;
    } cases[] = {
        {"Ana", "m1", "Ana", "m1"},
        {"Ana", std::nullopt, "Ana", std::nullopt},
        {"ÁNA", "unknown", "Ana", std::nullopt},        // unknown identifier: the name key
        {"zoe keating", std::nullopt, "Zoë Keating", "m2"},  // known only under an identifier
        {"Nadie", "m3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = index.entry(c.name, c.mbid);
        ASSERT_EQ(e.has_value(), c.foundName.has_value());
        if (!e) continue;
        EXPECT_EQ(e->name, *c.foundName);
        // Both entries are called Ana, so the name alone would not show which one was found; the
        // identifier does.
        EXPECT_EQ(e->mbid, c.foundMbid);
    }
}

TEST_F(CreditIndexTest, ChangesWithinTheDelayMakeOneWriteThatReadsBack) {
    {
        CreditIndex index(file, clock, lookup);
        // The literal is split because b is a hexadecimal digit and would otherwise be read as
        // part of the \x1f escape. The quotes in the name and the control character in the id also
        // test the escaping in the file.
        index.record(album("a\x1f" "b"), {credit("Ana \"A\"", "m1", {"piano"}), credit("Bob", std::nullopt, {})});
        clock.advance(1.9);
        EXPECT_FALSE(index.saveIfDue());
        // A new change starts the delay again. At the next check 3.8 seconds have passed since the
        // first change but only 1.9 since this one, so nothing is due.
        index.markScanned("c");
        clock.advance(1.9);
        EXPECT_FALSE(index.saveIfDue());
        // Now 2.1 seconds have passed since the last change, and the save is due.
        clock.advance(0.2);
        EXPECT_TRUE(index.saveIfDue());
        // Nothing has changed since the save, so flushing adds no second write, and the count
        // below stays at one.
        index.flush();
        EXPECT_EQ(index.writer().writes(), 1u);
    }
    const auto json = nlohmann::json::parse(readBytes(file));
    EXPECT_EQ(json.size(), 2u);
    // A person without an identifier is saved without the field, not with a null.
    EXPECT_FALSE(json["people"]["n:bob"].contains("mbid"));
    EXPECT_EQ(readBytes(file).find('\n'), std::string::npos);  // compact

    // The first index has gone out of scope, so what this one holds can come only from the file.
    CreditIndex reread(file, clock, lookup);
    EXPECT_EQ(reread.scanned(), (std::set<std::string>{"a\x1f" "b", "c"}));
    ASSERT_EQ(reread.people().size(), 2u);
    EXPECT_EQ(reread.people().at("m1"), (CreditIndex::Entry{"Ana \"A\"", "m1", {{"a\x1f" "b", {"piano"}}}}));
    // An album for which a person has no roles survives as an empty list instead of being dropped.
    EXPECT_EQ(reread.people().at("n:bob"), (CreditIndex::Entry{"Bob", std::nullopt, {{"a\x1f" "b", {}}}}));
}

TEST_F(CreditIndexTest, FilesThatDoNotDecodeAreIgnoredWholeAndKeptAside) {
    // A missing or null identifier is accepted, but people, roles and scanned are required. One
    // wrong value, such as a number among the roles of a single person, rejects the whole file, so
    // the index never starts from half of one.
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"null mbid", R"({"people":{"n:x":{"name":"X","mbid":null,"roles":{"a":["voz"]}}},"scanned":["a"]})", true},
        {"no mbid", R"({"people":{"n:x":{"name":"X","roles":{}}},"scanned":[]})", true},
        {"no scanned", R"({"people":{}})", false},
        {"no roles", R"({"people":{"n:x":{"name":"X"}},"scanned":[]})", false},
        {"role not text", R"({"people":{"n:x":{"name":"X","roles":{"a":[1]}}},"scanned":[]})", false},
        {"scanned not list", R"({"people":{},"scanned":"a"})", false},
        {"not JSON", "{\"people\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test::makeTempDir("bad") + "/credits-index.json";
        // The file has to be in place before the index is built, because the constructor reads it.
        writeBytes(path, c.bytes);
        CreditIndex index(path, clock, lookup);
        if (c.loads) {
            ASSERT_EQ(index.people().count("n:x"), 1u);
            EXPECT_EQ(index.people().at("n:x").mbid, std::nullopt);
            EXPECT_TRUE(movedAside(path).empty());
            continue;
        }
        EXPECT_TRUE(index.people().empty());
        EXPECT_TRUE(index.scanned().empty());
        // The unreadable file is kept aside before the next save replaces it.
        ASSERT_EQ(movedAside(path).size(), 1u);
        // The file set aside keeps its exact bytes, so nothing in it is lost when the index writes
        // a new one.
        EXPECT_EQ(readBytes(movedAside(path)[0]), c.bytes);
    }
}

TEST_F(CreditIndexTest, CrawlRecordsAnswersRetriesFailuresAndGivesUpAtTheThird) {
    library = {album("a"), album("b"), album("c"), album("d")};
    CreditIndex index(file, clock, lookup);
    // An album already scanned is not asked for, but it counts as done: after the first round the
    // progress is 2 of 4, for a and d.
    index.markScanned("d");
    AlbumCredits found{"rel", {credit("Ana", "m1", {"piano"})}};
    answers = {Result::found(found), Result::failed("x"), Result::notFound("y"),  // a, b, b again
               Result::failed("x"), Result::failed("x"), Result::failed("x")};  // c three times
    QSignalSpy crawling(&index, &CreditIndex::crawlingChanged);
    index.crawl(albums);
    index.crawl(albums);  // already running: nothing
    // The second crawl() call neither restarts the run nor sends another signal.
    EXPECT_EQ(crawling.count(), 1);
    drainMainLoop();
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(index.progress(), (CreditIndex::Progress{2, 4}));

    // b failed once: asked again only after the wait.
    clock.advance(19.9);
    // The clock stands at 19.9 seconds after the failure, just short of the wait; the next tenth
    // makes the retry due.
    EXPECT_FALSE(index.retryIfDue());
    clock.advance(0.1);
    // This time b is answered with "not found", which settles the album as well as credits would.
    // The crawl then goes straight on to c, which fails for the first time.
    EXPECT_TRUE(index.retryIfDue());
    drainMainLoop();
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "b", "c"}));  // the success reset the count

    // Two more waits bring the second and third failures of c. Had the earlier failure of b still
    // counted, the crawl would have stopped one request sooner.
    for (int wait = 0; wait < 2; ++wait) {
        clock.advance(CreditIndex::kRetryDelay);
        EXPECT_TRUE(index.retryIfDue());
        drainMainLoop();
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "b", "c", "c", "c"}));
    EXPECT_FALSE(index.crawling());
    // Giving up leaves c unscanned, so the progress ends at 3 of 4 and the failure is not recorded
    // as an answer.
    EXPECT_EQ(index.scanned(), (std::set<std::string>{"a", "b", "d"}));
    EXPECT_EQ(index.progress(), (CreditIndex::Progress{3, 4}));
    EXPECT_EQ(index.people().at("m1").roles.at("a"), std::vector<std::string>{"piano"});
    clock.advance(CreditIndex::kRetryDelay);
    // After giving up no retry is pending, however much time passes.
    EXPECT_FALSE(index.retryIfDue());
}

TEST_F(CreditIndexTest, CrawlOverAnEmptyLibraryEndsAtOnce) {
    CreditIndex index(file, clock, lookup);
    index.crawl(albums);
    // The crawl counts as running until the main loop turns, even with nothing to ask; callers see
    // it start and end in the same way as any other.
    EXPECT_TRUE(index.crawling());
    drainMainLoop();
    EXPECT_FALSE(index.crawling());
    EXPECT_EQ(index.progress(), (CreditIndex::Progress{0, 0}));
    EXPECT_TRUE(asked.empty());
}

TEST_F(CreditIndexTest, CrawlStopsWhenOnlineInformationIsSwitchedOff) {
    library = {album("a"), album("b")};
    CreditIndex index(file, clock, lookup);
    // What the service answers once it is switched off.
    answers = {Result::notFound("off"), Result::notFound("off")};
    index.crawl(albums);
    // The setting changes after crawl() but before the main loop turns. The crawl looks at it
    // before asking, so not even the first album is requested and the scripted answers stay
    // unused.
    settings.set("infoOnline", false);
    drainMainLoop();
    EXPECT_FALSE(index.crawling());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(index.scanned().empty());
}

TEST_F(CreditIndexTest, ASwitchedOffAnswerLeavesTheAlbumUnscanned) {
    library = {album("a"), album("b")};
    CreditIndex index(file, clock, lookup);
    // The setting itself stays on here; only the answer says that the service is off. Unlike "not
    // found", it ends the crawl without marking a as scanned, and b is never asked for.
    answers = {Result::switchedOff("off")};
    index.crawl(albums);
    drainMainLoop();
    EXPECT_FALSE(index.crawling());
    EXPECT_EQ(asked, std::vector<std::string>{"a"});
    EXPECT_TRUE(index.scanned().empty());
}

TEST_F(CreditIndexTest, CrawlWithTheInformationServiceFillsTheFile) {
    // Role names are stored in the language of the interface, so it is fixed here for the expected
    // "Producción".
    test::ScopedLanguage spanish("es");
    const std::string group = "22222222-2222-4222-8222-222222222222";
    const std::string release = "33333333-3333-4333-8333-333333333333";
    test::FakeMusicServices fake;
    // Puts the addresses of the fake into the settings, from which the client below takes its
    // origins.
    fake.pointAt(settings);
    fake.answer("/mb/ws/2/release-group?query=releasegroup%3A%28T%29", 200,
                R"({"release-groups":[{"id":")" + group + R"(","title":"T","score":100}]})");
    // An empty search result is a valid answer meaning "not found", so album b must end up scanned
    // but without credits.
    fake.answer("/mb/ws/2/release-group?query=releasegroup%3A%28Unknown%29", 200, R"({"release-groups":[]})");
    fake.answer("/mb/ws/2/release-group/" + group, 200, R"({"title":"T"})");
    fake.answer("/mb/ws/2/release?release-group=" + group + "&inc=labels", 200, R"({"releases":[]})");
    fake.answer("/mb/ws/2/release?release-group=" + group + "&inc=media", 200,
                R"({"releases":[{"id":")" + release + R"("}]})");
    // The last step of the chain: the title leads to a release group, the group to its releases,
    // and the release to the people related to it. Pat is found only if each step works.
    fake.answer("/mb/ws/2/release/" + release, 200, R"({"relations":[
        {"target-type":"artist","type":"producer","artist":{"id":"p1","name":"Pat"}}]})");
    MusicBrainzClient musicBrainz({Http::shared(), clock, [this] { return InfoOrigins::from(settings); }, [](double) {}});
    MusicInfoService service({Http::shared(), musicBrainz, clock, settings, dir + "/info"});
    // The lambda holds the service by reference, so the service must outlive the index; it is
    // declared first for that reason. The albums have no tracks, so the track count passed on is
    // 0.
    CreditIndex::CreditsLookup online = [&service](const Album& a, std::function<void(Result)> done) {
        service.credits(a.title(), a.artist(), int(a.tracks().size()), false, std::move(done));
    };

    library = {album("a", "T"), album("b", "Unknown")};
    CreditIndex index(file, clock, online);
    QSignalSpy crawling(&index, &CreditIndex::crawlingChanged);
    index.crawl(albums);
    // The service answers from its own threads through the main loop.
    while (index.crawling() && crawling.wait(30000)) {
    }
    EXPECT_FALSE(index.crawling());
    EXPECT_EQ(index.scanned(), (std::set<std::string>{"a", "b"}));
    // The manual clock never advances in this test, so the delayed save would never become due;
    // flushing writes the file now.
    index.flush();
    const Json saved = Json::parse(readBytes(file));
    EXPECT_EQ(saved["people"]["p1"]["name"], "Pat");
    EXPECT_EQ(saved["people"]["p1"]["roles"]["a"], Json::array({"Producción"}));
    EXPECT_EQ(saved["scanned"], Json::array({"a", "b"}));
}

}  // namespace
}  // namespace quavel
