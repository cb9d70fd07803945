/*
 * Checks which tracks the smart lists admit and in what order the listening lists return them.
 * Rules that rest on a track's own fields and the time are put straight to SmartLists::contains.
 * Favorites, played and most played rest on PlayStats and run through
 * LibraryQueries::filteredTracks, where search, order and caps also apply. StatsFixture writes its
 * JSON to a file and loads it while being constructed, so the statistics must be complete before
 * the fixture is made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "Library/LibraryQueries.h"
#include "Library/SmartLists.h"
#include "StatsFixture.h"

namespace quavel {
namespace {

using nlohmann::json;

// The path is built from the id because the play statistics are keyed by path: id 3 must give
// "/m/3.flac" to meet its entry. Year and addedAt keep their defaults, which must put a track in
// no list, as the 48 kHz 16 bit row expects.
Track pcm(int64_t id, bool lossless, int64_t rate, int64_t bits) {
    Track t;
    t.id = id;
    t.path = "/m/" + std::to_string(id) + ".flac";
    t.title = "t" + std::to_string(id);
    t.lossless = lossless;
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.rgTrack = 0.0;  // most rows are not about ReplayGain
    return t;
}

// Changes its own copy and returns it, so a table row can build a varied track in one expression.
Track with(Track t, auto change) {
    change(t);
    return t;
}

std::vector<int64_t> ids(const std::vector<Track>& tracks) {
    std::vector<int64_t> out;
    for (const Track& t : tracks) out.push_back(t.id);
    return out;
}

// Favorites, played and mostPlayed are left out: they need play statistics, and this table runs on
// an empty store.
const std::vector<SmartList> kTrackRules{SmartList::eighties, SmartList::hiRes,  SmartList::dsd,
                                         SmartList::cdQuality, SmartList::lossy, SmartList::recent,
                                         SmartList::noReplayGain};

TEST(SmartLists, RulesOfTheTrackLists) {
    test::StatsFixture fixture;
    const double now = fixture.now;
    using S = SmartList;
    // `lists` is the exact set: a list not named in a row must reject the track. An empty set
    // means that no list in kTrackRules may take it.
    struct Row {
        const char* what;
        Track track;
        std::set<SmartList> lists;
    } rows[] = {
        {"44.1 kHz 24 bit is hi-res, not CD", pcm(1, true, 44100, 24), {S::hiRes}},
        {"48 kHz 16 bit is neither", pcm(2, true, 48000, 16), {}},
        {"CD", pcm(3, true, 44100, 16), {S::cdQuality}},
        {"88.2 kHz 16 bit", pcm(4, true, 88200, 16), {S::hiRes}},
        {"lossy at a high rate", pcm(5, false, 96000, 24), {S::lossy}},
        {"DSD is lossless but only DSD", with(pcm(6, true, 2822400, 1), [](Track& t) { t.isDSD = true; }), {S::dsd}},
        {"1979", with(pcm(7, true, 48000, 16), [](Track& t) { t.year = 1979; }), {}},
        {"1980", with(pcm(8, true, 48000, 16), [](Track& t) { t.year = 1980; }), {S::eighties}},
        {"1989", with(pcm(9, true, 48000, 16), [](Track& t) { t.year = 1989; }), {S::eighties}},
        {"1990", with(pcm(10, true, 48000, 16), [](Track& t) { t.year = 1990; }), {}},
        {"added 29 days ago", with(pcm(11, true, 48000, 16), [&](Track& t) { t.addedAt = now - 29 * 86400; }),
         {S::recent}},
        {"added exactly 30 days ago", with(pcm(12, true, 48000, 16), [&](Track& t) { t.addedAt = now - 2592000; }),
         {}},
        {"added 30 days and 1 s ago",
         with(pcm(13, true, 48000, 16), [&](Track& t) { t.addedAt = now - 2592001; }), {}},
        {"added in the future", with(pcm(14, true, 48000, 16), [&](Track& t) { t.addedAt = now + 10; }), {S::recent}},
        {"no gains", with(pcm(15, true, 48000, 16), [](Track& t) { t.rgTrack.reset(); }), {S::noReplayGain}},
        {"album gain only",
         with(pcm(16, true, 48000, 16), [](Track& t) { t.rgTrack.reset(), t.rgAlbum = -3.0; }), {}},
    };
    // 16 rows against 7 lists, so a rule that admits too much fails as surely as one that admits
    // too little.
    for (const Row& row : rows)
        for (SmartList list : kTrackRules)
            EXPECT_EQ(SmartLists::contains(list, row.track, fixture.stats, now), row.lists.count(list) == 1)
                << row.what << " in " << rawValue(list);
}

TEST(SmartLists, RecentFollowsTheGivenTime) {
    test::StatsFixture fixture;
    const Track t = with(pcm(1, true, 44100, 16), [&](Track& t) { t.addedAt = fixture.now - 100; });
    EXPECT_TRUE(SmartLists::contains(SmartList::recent, t, fixture.stats, fixture.now));
    // The age is (now + 2592000 - 100) - (now - 100) = 2592000 s, exactly 30 days, which is
    // already too old. The fixture's clock has not moved, so the answer must come from the time
    // passed in.
    EXPECT_FALSE(SmartLists::contains(SmartList::recent, t, fixture.stats, fixture.now + 2592000 - 100));
}

TEST(SmartLists, ListeningListsReadThePlayStatistics) {
    // Track 5 has no entry at all and track 2 has a count of 0 without a time; both must stay out
    // of the two play lists.
    test::StatsFixture fixture(json{{"favorites", {"/m/2.flac", "/m/4.flac"}},
                                    {"plays", {{"/m/1.flac", 3}, {"/m/2.flac", 0}, {"/m/3.flac", 7}, {"/m/4.flac", 3}}},
                                    {"lastPlayed", {{"/m/1.flac", 100.0}, {"/m/3.flac", 50.0}, {"/m/4.flac", 100.0}}}});
    std::vector<Track> tracks;
    for (int64_t id = 1; id <= 5; ++id) tracks.push_back(pcm(id, true, 44100, 16));
    const SearchIndex index(std::make_shared<const std::vector<Track>>(tracks));
    auto list = [&](SmartList s) {
        return ids(LibraryQueries::filteredTracks(index, "", s, fixture.stats, fixture.now));
    };
    // Favorites come in library order.
    EXPECT_EQ(list(SmartList::favorites), (std::vector<int64_t>{2, 4}));
    // Equal times and counts keep library order; a count of 0 is not a play.
    EXPECT_EQ(list(SmartList::played), (std::vector<int64_t>{1, 4, 3}));
    // Track 3 leads with 7 plays; tracks 1 and 4 tie at 3 and stay in library order.
    EXPECT_EQ(list(SmartList::mostPlayed), (std::vector<int64_t>{3, 1, 4}));
    // The query narrows the list: track 2 is a favorite too, but its text has no "t4".
    EXPECT_EQ(ids(LibraryQueries::filteredTracks(index, "t4", SmartList::favorites, fixture.stats, fixture.now)),
              (std::vector<int64_t>{4}));
}

TEST(SmartLists, PlayedAndMostPlayedAreCappedAfterTheSearch) {
    json plays = json::object(), last = json::object();
    std::vector<Track> tracks;
    for (int64_t id = 1; id <= 250; ++id) {
        Track t = pcm(id, true, 44100, 16);
        // The 50 oldest plays are titled apart, so a search can reach past the cap.
        t.title = id <= 50 ? "antiguo" : "nuevo";
        tracks.push_back(t);
        // The id serves as both time and count, so track 250 is the latest played and the most
        // played, and the expected ends follow from the caps.
        last[t.path] = double(id);
        plays[t.path] = id;
    }
    test::StatsFixture fixture(json{{"favorites", json::array()}, {"plays", plays}, {"lastPlayed", last}});
    const SearchIndex index(std::make_shared<const std::vector<Track>>(tracks));

    const auto played = ids(LibraryQueries::filteredTracks(index, " ", SmartList::played, fixture.stats, fixture.now));
    // Latest first with a cap of 200 gives 250 down to 51, which leaves out exactly the tracks
    // titled "antiguo".
    ASSERT_EQ(played.size(), 200u);
    EXPECT_EQ(played.front(), 250);
    EXPECT_EQ(played.back(), 51);
    // Capping before the search would give nothing here, since ids 1 to 50 all lie past the first
    // 200.
    const auto old = LibraryQueries::filteredTracks(index, "antiguo", SmartList::played, fixture.stats, fixture.now);
    ASSERT_EQ(old.size(), 50u);
    EXPECT_EQ(old.front().id, 50);

    const auto most = ids(LibraryQueries::filteredTracks(index, "", SmartList::mostPlayed, fixture.stats, fixture.now));
    // This cap is 100, so the ids run from 250 down to 151.
    ASSERT_EQ(most.size(), 100u);
    EXPECT_EQ(most.front(), 250);
    EXPECT_EQ(most.back(), 151);
}

}  // namespace
}  // namespace quavel
