/*
 * Tests how the radio picks tracks from a library and feeds them to a host, either as a new queue
 * or as an extension at the last entry. A fake host records what it is given and also applies it
 * to its own queue, so later checks see the grown queue. A manual clock and scripted random draws
 * make the time limits and weighted choices repeatable. Some tests call pick() directly for the
 * filters and scores, while others go through start() and check() for the rules on when picks are
 * requested.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Player/Radio.h"
#include "Player/RadioHost.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"
#include "PlayerFakes.h"

namespace quavel {
namespace {

using test::makeTrack;

// Tests set the queue, repeat mode and status directly. play() and appendFromRadio() log each
// batch and then update the queue the radio reads.
class FakeHost : public RadioHost {
public:
    std::vector<Track> q;
    RepeatMode repeat = RepeatMode::off;
    CoreStatus status;
    std::vector<std::vector<Track>> played;
    std::vector<std::vector<Track>> appended;

    const std::vector<Track>& queue() const override { return q; }
    RepeatMode repeatMode() const override { return repeat; }
    const CoreStatus& liveStatus() const override { return status; }
    void play(const std::vector<Track>& tracks, int startAt) override {
        played.push_back(tracks);
        q = tracks;
        // Moves just the index; a test that needs a playing or paused status sets it itself.
        status.index = startAt;
    }
    void appendFromRadio(const std::vector<Track>& tracks) override {
        appended.push_back(tracks);
        q.insert(q.end(), tracks.begin(), tracks.end());
    }
};

class RadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTempDir("radio");
        settings = std::make_unique<Settings>(dir + "/settings.json");
        stats = std::make_unique<PlayStats>(dir + "/stats.json", clock);
        radio = std::make_unique<Radio>(*settings, *stats, clock, random);
        // The library is a separate step, and its absence is tested at the end.
        radio->setLibrary(&library);
    }

    // Returns a set, for comparisons where the order of the picks doesn't matter.
    std::set<std::string> paths(const std::vector<Track>& tracks) {
        std::set<std::string> out;
        for (const Track& t : tracks) out.insert(t.path);
        return out;
    }

    // Radio holds on to the settings, stats, clock and random source, so it is declared last and
    // destroyed first.
    std::string dir;
    ManualClock clock;
    test::ScriptedRandom random;
    test::FakeLibrary library;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<PlayStats> stats;
    std::unique_ptr<Radio> radio;
};

TEST(RadioGenres, SplitsLowersAndTrims) {
    struct Case { const char* tag; std::set<std::string> want; };
    // Semicolon, slash, comma and bar separate genres, but a space doesn't, so "Hip Hop" stays
    // whole. Duplicates fall together after lowering, accented letters included, and a tag of bare
    // separators gives nothing.
    const Case cases[] = {
        {"Rock; Pop / Jazz", {"rock", "pop", "jazz"}},
        {"Électro|ROCK,rock", {"électro", "rock"}},
        {" ;/ , | ", {}},
        {"", {}},
        {"Hip Hop", {"hip hop"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Radio::genres(c.tag), c.want) << c.tag;
}

TEST_F(RadioTest, EnabledIsStoredAndDefaultsToOn) {
    EXPECT_TRUE(radio->enabled());
    radio->setEnabled(false);
    EXPECT_EQ(settings->boolean("radioEnabled"), false);
    settings->set("radioEnabled", "false");  // not a Boolean
    // A second Radio on the same settings reads the stored value afresh. The string is not taken
    // as false, so the default applies.
    Radio again(*settings, *stats, clock, random);
    EXPECT_TRUE(again.enabled());
}

TEST_F(RadioTest, StartChoosesSeedsAndNeverBringsBackTheSeedAlbum) {
    std::vector<Track> all;
    // Twelve tracks of one album serve as seeds; the forty others share their genre but have ten
    // artists and an album each, leaving plenty to choose from.
    for (int i = 1; i <= 12; ++i) all.push_back(makeTrack(i, "Band", "Opus", "rock", 1990));
    for (int i = 100; i < 140; ++i) all.push_back(makeTrack(i, "Other" + std::to_string(i % 10), "A" + std::to_string(i), "rock", 1991));
    library.setTracks(all);

    struct Case { size_t given; size_t seeds; };
    // One or two given tracks are all used as seeds, while twelve are cut down to three.
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{12, 3}}) {
        FakeHost host;
        std::vector<Track> from(all.begin(), all.begin() + long(c.given));
        radio->start(from, host);
        ASSERT_EQ(host.played.size(), 1u);
        const auto& q = host.played[0];
        // The seeds come first in their given order, followed by eight picks: 1 + 8, 2 + 8 and 3 +
        // 8.
        ASSERT_EQ(q.size(), c.seeds + 8) << c.given;
        for (size_t i = 0; i < c.seeds; ++i) EXPECT_EQ(q[i].path, all[i].path);
        for (size_t i = c.seeds; i < q.size(); ++i) {
            EXPECT_NE(q[i].album, "Opus");
            EXPECT_TRUE(radio->added().count(q[i].path));
        }
        // The same Radio serves all three rounds, so a count of eight shows that start() begins
        // this set anew instead of adding to it.
        EXPECT_EQ(radio->added().size(), 8u);
    }
}

TEST_F(RadioTest, StartFromNothingChangesNothing) {
    // Switched off first, so that a start() which turned the radio on before noticing the empty
    // list would be caught.
    radio->setEnabled(false);
    FakeHost host;
    radio->start({}, host);
    EXPECT_FALSE(radio->enabled());
    EXPECT_TRUE(host.played.empty());
}

TEST_F(RadioTest, RecentPlaysAndShortTracksAreNeverPicked) {
    Track seed = makeTrack(1, "Seed", "S", "jazz", 1960);
    Track recent = makeTrack(2, "Seed", "R", "jazz", 1960);
    // The last argument makes this track too short to be picked, though it matches the seed in
    // artist, genre and year.
    Track shortOne = makeTrack(3, "Seed", "Q", "jazz", 1960, 59);
    Track older = makeTrack(4, "Seed", "P", "jazz", 1960);
    library.setTracks({seed, recent, shortOne, older});
    stats->recordPlay(recent.path);
    stats->recordPlay(older.path);
    clock.advance(3 * 3600);  // recent was played 3 h ago ...
    auto picks = radio->pick(6, {seed}, {seed.path});
    EXPECT_EQ(paths(picks), std::set<std::string>{});  // ... and older too: both within 4 h
    // Played again, so its time moves to now while the older track keeps its first one. Two hours
    // later they are 2 h and 5 h old, on either side of the 4 h limit.
    stats->recordPlay(recent.path);
    clock.advance(2 * 3600);  // older now 5 h ago, recent 2 h ago
    picks = radio->pick(6, {seed}, {seed.path});
    EXPECT_EQ(paths(picks), std::set<std::string>{older.path});
}

TEST_F(RadioTest, OneTrackPerAlbumAndTwoPerArtistInEachBatch) {
    std::vector<Track> all;
    int id = 1;
    // Gives 3 artists with 4 albums of 3 tracks each. Album names repeat between artists, so the
    // count below has to use artist and album together.
    for (int artist = 0; artist < 3; ++artist)
        for (int album = 0; album < 4; ++album)
            for (int n = 0; n < 3; ++n)
                all.push_back(makeTrack(id++, "Ar" + std::to_string(artist), "Al" + std::to_string(album), "folk", 1970));
    Track seed = makeTrack(999, "Seed", "Seed", "folk", 1970);
    all.push_back(seed);
    library.setTracks(all);
    // Repeats the pick with draws across the range, because the limits must hold whichever
    // candidates are drawn.
    for (double u : {0.0, 0.3, 0.7, 0.99}) {
        random.fallback = u;
        auto picks = radio->pick(10, {seed}, {seed.path});
        std::map<std::string, int> albums, artists;
        for (const Track& t : picks) {
            ++albums[t.artist + "/" + t.album];
            ++artists[t.artist];
        }
        for (auto& [k, n] : albums) EXPECT_EQ(n, 1) << k;
        for (auto& [k, n] : artists) EXPECT_LE(n, 2) << k;
        EXPECT_EQ(picks.size(), 6u);  // three artists, two each: the pool runs out
    }
}

TEST_F(RadioTest, ScoresOrderTheDrawAndWeakCandidatesStayOut) {
    // Seed: artist S, genre soul, year 1970. A draw at 0 takes the best left.
    Track seed = makeTrack(1, "S", "Seed", "soul", 1970);
    Track sameArtist = makeTrack(2, "S", "Other", "", 0);           // 2.5 + affinity 3 = 5.5 (S's albums are soul)
    Track genreAndEra = makeTrack(3, "G", "G1", "Soul", 1972);     // affinity 3 + 1.2 + 1.5 = 5.7
    Track eraOnly = makeTrack(4, "E", "E1", "", 1975);             // 1.0
    Track farEra = makeTrack(5, "F", "F1", "", 1982);              // 0.4: below the threshold
    Track noYearSeedMatch = makeTrack(6, "N", "N1", "", 0);        // 0
    library.setTracks({seed, sameArtist, genreAndEra, eraOnly, farEra, noYearSeedMatch});
    // Lifts the era match to 2.5, still well below the two stronger candidates.
    stats->toggleFavorite(eraOnly.path);                           // 1.0 + 1.5
    random.fallback = 0;
    auto picks = radio->pick(6, {seed}, {seed.path});
    std::vector<std::string> order;
    for (const Track& t : picks) order.push_back(t.artist);
    // The scores are 5.7, 5.5 and 2.5. The tracks at 0.4 and 0 stay out even though six were asked
    // for.
    EXPECT_EQ(order, (std::vector<std::string>{"G", "S", "E"}));
}

TEST_F(RadioTest, EraCountsOnlyWithYearsOnBothSides) {
    Track seed = makeTrack(1, "S", "Seed", "", 0);
    Track sameYear = makeTrack(2, "E", "E1", "", 2000);
    library.setTracks({seed, sameYear});
    // The seed has year 0, meaning none, so the candidate's year has nothing to match and its
    // score stays too low.
    EXPECT_TRUE(radio->pick(6, {seed}, {}).empty());
    Track dated = makeTrack(3, "S", "Seed2", "", 2000);
    // A seed dated 2000 matches the candidate's year, and that alone is enough for a pick.
    EXPECT_EQ(paths(radio->pick(6, {dated}, {seed.path})), std::set<std::string>{sameYear.path});
}

TEST_F(RadioTest, CheckExtendsOncePerQueueLengthAtTheLastEntry) {
    std::vector<Track> all;
    for (int i = 1; i <= 30; ++i) all.push_back(makeTrack(i, "A" + std::to_string(i), "B" + std::to_string(i), "pop", 2001));
    library.setTracks(all);
    FakeHost host;
    host.q = {all[0], all[1]};
    host.status.index = 0;
    host.status.playing = true;
    radio->check(host);
    EXPECT_TRUE(host.appended.empty());  // not on the last entry yet

    // Under either repeat mode the queue goes on by itself, so the last entry must not trigger an
    // extension.
    for (RepeatMode mode : {RepeatMode::all, RepeatMode::one}) {
        host.repeat = mode;
        host.status.index = 1;
        radio->check(host);
        EXPECT_TRUE(host.appended.empty());
    }
    host.repeat = RepeatMode::off;
    // Set after the repeat modes are tried, so the one extension below comes from the paused state
    // with repeat off.
    host.status.paused = true;  // a paused last entry counts as playing
    radio->check(host);
    ASSERT_EQ(host.appended.size(), 1u);
    EXPECT_EQ(host.appended[0].size(), 6u);
    for (const Track& t : host.appended[0]) {
        EXPECT_NE(t.path, all[0].path);
        EXPECT_NE(t.path, all[1].path);
    }
    // The append had grown the queue to eight. Cutting it to two puts index 1 last again, so the
    // remembered length is what prevents a second batch.
    host.q.resize(2);  // queue length back to what it was extended for
    radio->check(host);
    EXPECT_EQ(host.appended.size(), 1u);
}

TEST_F(RadioTest, AFruitlessPickIsNotRepeatedForTheSameLength) {
    Track only = makeTrack(1, "A", "B", "pop", 2001);
    library.setTracks({only});
    FakeHost host;
    host.q = {only};
    host.status.index = 0;
    host.status.playing = true;
    radio->check(host);
    EXPECT_TRUE(host.appended.empty());
    // A suitable track now exists, so the empty result below comes from the remembered length and
    // not from a lack of candidates.
    library.setTracks({only, makeTrack(2, "A", "C", "pop", 2001)});
    radio->check(host);
    EXPECT_TRUE(host.appended.empty());  // same length: not tried again
    // A length of two lifts the block, and moving the index to 1 makes the new entry the last one.
    // The pick then finds track 2.
    host.q.push_back(makeTrack(3, "Z", "Z", "", 0));
    host.status.index = 1;
    radio->check(host);
    ASSERT_EQ(host.appended.size(), 1u);
    EXPECT_EQ(host.appended[0][0].id, 2);
}

TEST_F(RadioTest, NothingIsPickedWithoutALibrary) {
    radio->setLibrary(nullptr);
    // A missing library gives an empty result, not a failure.
    EXPECT_TRUE(radio->pick(6, {makeTrack(1, "A", "B")}, {}).empty());
}

}  // namespace
}  // namespace quavel
