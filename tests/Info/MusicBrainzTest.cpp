// MusicBrainz records, the client against the services on loopback (spacing,
// queries, errors, covers) and the release matcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "Info/InfoHttp.h"
#include "Info/InfoJson.h"
#include "Info/InfoOrigins.h"
#include "Info/MusicBrainzClient.h"
#include "Info/ReleaseMatcher.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "support/FakeMusicServices.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// It has the form of a UUID because the client refuses any other identifier before it sends a
// request.
const std::string kId = "b10bbbfc-cf9e-42e0-be17-e2c3e1d2600d";

struct MusicBrainzTest : ::testing::Test {
    test::ScopedLanguage spanish{"es"};
    Settings settings{test::makeTempDir("mb") + "/settings.json"};
    test::FakeMusicServices fake;
    ManualClock clock;
    std::mutex mutex;
    std::vector<double> waits;  // guarded by mutex
    // The client is built before `SetUp` points the settings at the fake, so it gets a function
    // that reads the origins when called, not a copy made too early. The wait function only notes
    // the seconds: nothing sleeps, and the clock moves only when a test advances it. Both
    // functions use members declared above.
    MusicBrainzClient client{{Http::shared(), clock, [this] { return InfoOrigins::from(settings); },
                              [this](double s) {
                                  // Searches run on several threads in the first test, so the list
                                  // needs the lock.
                                  std::lock_guard lock(mutex);
                                  waits.push_back(s);
                              }}};
    void SetUp() override { fake.pointAt(settings); }
};

TEST_F(MusicBrainzTest, RequestStartsAreSpacedForConcurrentCallersToo) {
    fake.answer("/mb/ws/2/release/", 200, R"({"releases":[]})");
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) callers.emplace_back([this] { client.searchReleases("a", "b"); });
    for (auto& t : callers) t.join();
    // Which thread gets which turn is not fixed, so the waits are sorted before they are compared.
    std::sort(waits.begin(), waits.end());
    ASSERT_EQ(waits.size(), 2u);  // the first starts at once
    // The clock stands still, so the three starts are planned at 0, 1.1 and 2.2 s, and each caller
    // waits from 0 until its own.
    EXPECT_NEAR(waits[0], 1.1, 1e-9);
    EXPECT_NEAR(waits[1], 2.2, 1e-9);

    // Later callers wait only for what is left of the interval.
    waits.clear();
    // The last planned start was at 2.2 s, so the next may come at 3.3 s. The clock now stands at
    // 2.5 s, which leaves 0.8 s to wait. Two seconds later it stands at 4.5 s, past the next turn
    // at 4.4 s, so the second search does not wait.
    clock.advance(2.2 + 0.3);
    client.searchReleases("a", "b");
    clock.advance(2.0);
    client.searchReleases("a", "b");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_NEAR(waits[0], 0.8, 1e-9);
}

TEST_F(MusicBrainzTest, SearchQueriesEscapeTheirTerms) {
    fake.answer("/mb/ws/2/release/", 200, R"({"releases":[{"id":"x","title":"T","score":"100"}]})");
    EXPECT_THROW(client.searchReleases("AC/DC", "What?"), InfoJson::Error);  // a string score fails the whole reply
    fake.answer("/mb/ws/2/release/", 200, R"({"releases":[{"id":"x","title":"T","score":100,"track-count":9}]})");
    // An empty title leaves its term out of the query, together with the AND.
    EXPECT_EQ(client.searchReleases("AC/DC", "").at(0).trackCount, 9);
    client.searchReleases("", "");
    const auto targets = fake.targets();
    ASSERT_EQ(targets.size(), 3u);
    // The terms are escaped twice: "?" first gets a backslash for the query syntax, then both
    // characters are percent-encoded, which gives %5C%3F.
    EXPECT_EQ(targets[0], "/mb/ws/2/release/?query=release%3A%28What%5C%3F%29%20AND%20artist%3A%28AC%5C%2FDC%29"
                          "&fmt=json&limit=15");
    EXPECT_EQ(targets[1], "/mb/ws/2/release/?query=artist%3A%28AC%5C%2FDC%29&fmt=json&limit=15");
    EXPECT_EQ(targets[2], "/mb/ws/2/release/?query=&fmt=json&limit=15");
    // A backslash in the text is escaped as well, while spaces, quotes of the single kind and dots
    // pass unchanged.
    EXPECT_EQ(MusicBrainzClient::esc(R"(a+b-c&d|e!f(g)h{i}j[k]l^m"n~o*p?q:r\s/t 'u.)"),
              R"(a\+b\-c\&d\|e\!f\(g\)h\{i\}j\[k\]l\^m\"n\~o\*p\?q\:r\\s\/t 'u.)");
}

TEST_F(MusicBrainzTest, ErrorsCarryTheirMessages) {
    fake.answer("/mb/ws/2/release/", 503, "busy");
    try {
        client.searchReleases("a", "b");
        FAIL();
    } catch (const MBError& e) {
        EXPECT_EQ(e.errorDescription(), "MusicBrainz respondió con el código 503. Prueba de nuevo en unos segundos.");
    }
    // A reply beyond what is read is told as what it is, not as no connection.
    fake.answer("/mb/ws/2/release/", 200, std::string(InfoHttp::kMaxJsonBody + 1, ' '));
    // The body set above is one byte over the limit, the smallest that must be refused.
    try {
        client.searchReleases("a", "b");
        FAIL();
    } catch (const MBError& e) {
        EXPECT_EQ(e.errorDescription(), "La respuesta de MusicBrainz es demasiado grande; no se ha leído.");
    }
    fake.drop("/mb/ws/2/release/");
    // A dropped connection is an `MBError`, like a bad status. A reply that arrives but cannot be
    // read is an `InfoJson::Error` instead, so callers have to catch both.
    EXPECT_THROW(client.release(kId), MBError);
    fake.answer("/mb/ws/2/release/", 200, "not json");
    EXPECT_THROW(client.searchReleases("a", "b"), InfoJson::Error);
    // The identifier goes into the path of the request, so one that is not a UUID is refused
    // before anything is sent.
    EXPECT_THROW(client.release("../../admin"), InfoJson::Error);
    EXPECT_EQ(fake.targets().size(), 4u);  // the bad identifier sent nothing
    const auto request = fake.targets();
    // Index 2 is the request whose connection was dropped: the fake notes a target even when it
    // gives no answer.
    EXPECT_EQ(request[2], "/mb/ws/2/release/" + kId + "?inc=recordings+artist-credits+release-groups+genres&fmt=json");
}

TEST_F(MusicBrainzTest, CoversTryTheirSizesUnspaced) {
    // One byte more than the 1000 that front-500 gives below. That cover is passed over although
    // its status is 200, and this one is taken, so an image of 1000 bytes is still too small.
    const std::string big(1001, 'j');
    fake.answer("/caa/release/" + kId + "/front-1200", 404, "");
    fake.answer("/caa/release/" + kId + "/front-500", 200, std::string(1000, 's'));
    fake.answer("/caa/release/" + kId + "/front", 200, big);
    fake.answer("/caa/release/" + kId + "/front-250", 404, "");
    // The large cover is tried as front-1200, front-500 and then front: a 404, an image that is
    // too small and a hit, three requests in all.
    EXPECT_EQ(client.frontCover(kId, true), big);
    EXPECT_EQ(fake.targets().size(), 3u);
    EXPECT_THROW(client.frontCover(kId, false), MBError);  // 404 for front-250, one request
    EXPECT_EQ(fake.targets().size(), 4u);
    // Neither call asked to wait, so covers do not use up the turns of the MusicBrainz requests.
    EXPECT_TRUE(waits.empty());
}

TEST(MBRecords, HelpersAndStrictness) {
    const MBRelease release = decodeRelease(Json::parse(R"({"id":"r","title":"T",
        "genres":[{"name":"rock","count":3}],"release-group":{"genres":[{"name":"hip hop","count":3}]},
        "artist-credit":[{"name":"Alpha","joinphrase":" & "},{"name":"Beta"}],
        "media":[{"tracks":[{"id":"t1","title":"A"}]},{"position":5,"tracks":[{"id":"t2","title":"B"}]},{}]})"));
    // Both genres have a count of 3, and the release's own goes before that of its group.
    EXPECT_EQ(release.genre(), "Rock");
    EXPECT_EQ(joined(*release.artistCredit), "Alpha & Beta");
    const auto tracks = release.allTracks();
    ASSERT_EQ(tracks.size(), 2u);
    // The first medium has no position and takes its place in the list, 1; the second keeps its
    // stated 5. The empty third one gives no tracks but still counts towards the total of 3 discs.
    EXPECT_EQ(tracks[0].disc, 1);
    EXPECT_EQ(tracks[1].disc, 5);
    EXPECT_EQ(tracks[1].discTotal, 3);

    const auto genreOf = [](const char* json) { return decodeRelease(Json::parse(json)).genre(); };
    // A genre without a count loses to one with a count of 1, even though it is the release's own.
    EXPECT_EQ(genreOf(R"({"id":"r","title":"T","genres":[{"name":"rock"}],"release-group":{"genres":[{"name":"pop","count":1}]}})"),
              "Pop");
    // Only the start of a word is put in upper case, so the letters after the apostrophes stay
    // small, and the double space becomes one.
    EXPECT_EQ(genreOf(R"({"id":"r","title":"T","genres":[{"name":"drum'n'bass  uk"}]})"), "Drum'n'bass Uk");
    EXPECT_EQ(genreOf(R"({"id":"r","title":"T"})"), std::nullopt);

    const auto hits = decodeSearchResponse(Json::parse(R"({"releases":[
        {"id":"a","title":"A","media":[{"format":"CD"},{"format":"DVD"},{"format":"CD"}]},
        {"id":"b","title":"B","media":[{}]}, {"id":"c","title":"C"}]})"));
    const std::string formats = hits[0].formats();
    // Equal formats are counted together, but the order of the different ones is not fixed, so
    // both are accepted.
    EXPECT_TRUE(formats == "2×CD + DVD" || formats == "DVD + 2×CD") << formats;
    EXPECT_EQ(hits[1].formats(), "");
    EXPECT_EQ(hits[2].formats(), "");
    // In order: no list of releases, no title, a date that is a number, and a track count that is
    // not whole.
    for (const char* bad : {R"({})", R"({"releases":[{"id":"a"}]})", R"({"releases":[{"id":"a","title":"A","date":1}]})",
                            R"({"releases":[{"id":"a","title":"A","media":[{"track-count":1.5}]}]})"})
        EXPECT_THROW(decodeSearchResponse(Json::parse(bad)), InfoJson::Error) << bad;
}

// Fields passed as nullopt stay unset, so the scores can be checked for what a search reply leaves
// out.
MBReleaseSummary hit(std::optional<int64_t> score, std::optional<int64_t> count, std::optional<std::string> type) {
    MBReleaseSummary h;
    h.score = score;
    h.trackCount = count;
    if (type) h.releaseGroup = MBReleaseGroup{type, std::nullopt, std::nullopt};
    return h;
}

TEST(ReleaseMatcher, Scores) {
    // A missing score counts as 50. A track count that fits and the type Album add 45 together,
    // which gives 95 here and 145 for a score of 100. Two tracks too many take 16 off 90, which
    // leaves 74. The total is kept between 0 and 150, and the extreme values at the end must reach
    // those bounds without overflowing.
    EXPECT_EQ(ReleaseMatcher::score(hit(std::nullopt, std::nullopt, std::nullopt), 10), 50);
    EXPECT_EQ(ReleaseMatcher::score(hit(std::nullopt, 10, "Album"), 10), 95);
    EXPECT_EQ(ReleaseMatcher::score(hit(90, 12, std::nullopt), 10), 74);
    EXPECT_EQ(ReleaseMatcher::score(hit(20, 20, "EP"), 10), 0);
    EXPECT_EQ(ReleaseMatcher::score(hit(100, 10, "Album"), 10), 145);
    EXPECT_EQ(ReleaseMatcher::score(hit(INT64_MAX, INT64_MIN, "Album"), INT64_MAX), 150);
    EXPECT_EQ(ReleaseMatcher::score(hit(INT64_MIN, INT64_MAX, std::nullopt), INT64_MIN), 0);
}

Track local(int64_t id, int64_t disc, int64_t no, std::string title, double duration, std::string path) {
    Track t;
    t.id = id;
    t.discNo = disc;
    t.trackNo = no;
    t.title = std::move(title);
    t.duration = duration;
    t.path = std::move(path);
    return t;
}

// A track may lack a length of its own and have one on its recording; `recordingMs` sets the
// latter. The initializer below goes by position, so it depends on the order of the members of
// `MBTrack`.
MBTrack remote(std::string id, int64_t position, std::string title, std::optional<int64_t> lengthMs,
               std::optional<int64_t> recordingMs = std::nullopt) {
    MBTrack t{std::move(id), position, std::nullopt, std::move(title), lengthMs, std::nullopt, std::nullopt};
    if (recordingMs) t.recording = MBRecording{"rec", recordingMs};
    return t;
}

// Writes each match as "local:remote", with "-" for a track left unpaired, so one comparison
// checks both the pairs and their order.
std::vector<std::string> paired(const std::vector<TrackMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) out.push_back(std::to_string(m.id) + ":" + (m.remote ? m.remote->track.id : "-"));
    return out;
}

TEST(ReleaseMatcher, PairsByPositionThenTitleThenLength) {
    MBRelease release;
    release.media = std::vector<MBMedium>{
        {1, "CD",
         std::vector<MBTrack>{remote("r1", 1, "Rock & Roll (Live)", 100000), remote("r2", 2, "Moon", 200000),
                              remote("r3", 3, "Blue Moon", std::nullopt, 300000), remote("r4", 4, "???", 400000),
                              remote("r5", 5, "Other", 500000)}}};
    const std::vector<Track> tracks{
        local(5, 1, 5, "Far", 490, "/a/5.flac"),               // its position fits neither test; 10 s too far
        local(1, 0, 1, "rock and roll live", 10, "/a/1.flac"),  // disc 0 is looked for on disc 1; title fits
        local(3, 1, 0, "", 299, "/a/07 - Blue Moon.flac"),      // no number: by file name ("moon" comes first)
        local(4, 1, 9, "zzz", 401.5, "/a/4.flac"),              // by length alone
        local(6, 2, 1, "Nothing", 1, "/a/6.flac"),
    };
    // The result is in order of disc and number, with disc 0 first, and not in the order given.
    // Track 1 is paired by its title although its length is 90 s off. Track 4 has no fitting
    // position or title but is 1.5 s from r4. Track 6 is on a disc that the release lacks.
    EXPECT_EQ(paired(ReleaseMatcher::match(tracks, release)),
              (std::vector<std::string>{"1:r1", "3:r2", "5:-", "4:r4", "6:-"}));
    EXPECT_TRUE(ReleaseMatcher::match({}, release).empty());
    // Against an empty release each track is still listed, unpaired, so the result has as many
    // entries as there are tracks.
    EXPECT_EQ(paired(ReleaseMatcher::match(tracks, MBRelease{})),
              (std::vector<std::string>{"1:-", "3:-", "5:-", "4:-", "6:-"}));
}

TEST(ReleaseMatcher, LengthPassNeedsAClearWinner) {
    struct Case {
        double a, b;  // seconds away of two free release tracks
        std::string expected;
    };
    // A length may be up to 3 s off: 3.0 is paired and 3.1 is not. The runner-up must also be
    // clearly further away: a lead of 1.2 s leaves the track unpaired, and one of 1.6 s is enough.
    for (const Case& c : std::vector<Case>{{2.0, 3.2, "1:-"}, {2.0, 3.6, "1:x"}, {3.0, 99, "1:x"}, {3.1, 99, "1:-"}}) {
        MBRelease release;
        // The titles are empty and the local track has no number, so neither position nor title
        // can pair them and only the length is left. The lengths are in milliseconds, one above
        // the local 100 s and one below: 2.0 and 3.2 give 102000 and 96800.
        release.media = std::vector<MBMedium>{
            {1, std::nullopt,
             std::vector<MBTrack>{remote("x", 7, "", int64_t((100 + c.a) * 1000)),
                                  remote("y", 8, "", int64_t((100 - c.b) * 1000))}}};
        EXPECT_EQ(paired(ReleaseMatcher::match({local(1, 1, 0, "t", 100, "/t.flac")}, release)),
                  std::vector<std::string>{c.expected})
            << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace quavel
