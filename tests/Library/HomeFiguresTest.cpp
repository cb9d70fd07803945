// The home page's figures on fixed data: main genres and the genre shelf,
// listening weeks across a daylight-saving change, the breakdown's periods
// and groupings, recent albums and artists, the hours counter, and the copy
// of the log that the worker reads.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "Library/Genres.h"
#include "Library/HomeDigest.h"
#include "Library/LibraryIndex.h"
#include "Library/ListenHistory.h"
#include "Library/ListeningBreakdown.h"
#include "Library/ListeningWeeks.h"
#include "Library/RecentActivity.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

using Period = ListeningBreakdown::Period;

// A fixed zone keeps the results independent of the machine's own, and it has the daylight-saving
// change that the week tests need.
const QTimeZone kMadrid("Europe/Madrid");

// Takes a Madrid wall-clock time and gives seconds since the epoch, so expected times read as
// local dates on both sides of the change.
double at(int y, int m, int d, int h, int min) {
    return double(QDateTime(QDate(y, m, d), QTime(h, min), kMadrid).toSecsSinceEpoch());
}

Track track(const std::string& path, const std::string& artist, const std::string& album, const std::string& genre,
            double duration = 100, double added = 0) {
    Track t;
    t.path = path;
    t.artist = artist;
    t.album = album;
    t.genre = genre;
    t.duration = duration;
    t.addedAt = added;
    return t;
}

// The index shares ownership of the track list, so lib.tracks stays valid as long as the index
// does. The list is taken by value: a test can go on changing its own vector without affecting the
// index.
LibraryIndex index(std::vector<Track> tracks) {
    return LibraryIndex::build(std::make_shared<const std::vector<Track>>(std::move(tracks)));
}

std::vector<std::string> titles(const std::vector<RecentActivity::Dated>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.album.title());
    return out;
}

// The tag is cut at ; / | or a comma, and the first piece that is not empty is trimmed. ";Blues|x"
// skips the empty piece before the semicolon, but " / Jazz" starts with a piece holding one space,
// which counts as first and trims to nothing. Tabs and no-break spaces are trimmed; a newline is
// not.
TEST(HomeFigures, MainGenreIsTheFirstNameTrimmed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Rock; Pop", "Rock"},     {"Jazz/Fusion", "Jazz"}, {"  Soul\t", "Soul"}, {"", ""},
        {" / Jazz", ""},           {";Blues|x", "Blues"},   {" ;/ ", ""},         {"a,b", "a"},
        {"Folk\n", "Folk\n"},      {"\u00a0Trip hop", "Trip hop"},
    };
    for (const auto& [tag, main] : cases) EXPECT_EQ(Genres::mainGenre(tag), main) << tag;
}

TEST(HomeFigures, TheGenreShelfCountsAlbumsByTheirFirstTrack) {
    std::vector<Track> tracks;
    const auto album = [&](const std::string& name, const std::string& genre) {
        tracks.push_back(track("/m/" + name + "/1", "A", name, genre));
        tracks.push_back(track("/m/" + name + "/2", "A", name, "Other"));  // only the first track counts
    };
    // Six albums give three shelves: Rock twice, Jazz once and "rock" once, since names are
    // compared with their case. x1 and n1 have an empty main genre and get no shelf.
    album("r1", "Rock; Pop");
    album("r2", "Rock");
    album("j1", "Jazz/Fusion");
    album("x1", " / Jazz");
    album("l1", "rock");
    album("n1", "");
    const auto lib = index(tracks);
    const auto shelves = Genres::largest(lib.albums);
    ASSERT_EQ(shelves.size(), 3u);
    EXPECT_EQ(shelves[0].name, "Rock");
    EXPECT_EQ(shelves[0].count, 2u);
    EXPECT_EQ(shelves[0].covers.size(), 2u);
    EXPECT_EQ(shelves[1].name, "Jazz");  // equal counts keep the library's order
    EXPECT_EQ(shelves[2].name, "rock");
    EXPECT_EQ(Genres::albumsOf(lib.albums, "Rock").size(), 2u);

    std::vector<Album> many;
    // Genre Gn gets n + 1 albums, so the counts run from 1 to 12. The nine largest are G11 with 12
    // down to G3 with 4, and the covers of a shelf stop at three however many albums it has.
    for (int g = 0; g < 12; ++g)
        for (int n = 0; n <= g; ++n)
            many.emplace_back("k" + std::to_string(g) + "-" + std::to_string(n), "t", "a", 0,
                              std::vector<Track>{track("/p", "a", "t", "G" + std::to_string(g))});
    const auto top = Genres::largest(many);
    ASSERT_EQ(top.size(), 9u);
    EXPECT_EQ(top.front().name, "G11");
    EXPECT_EQ(top.front().count, 12u);
    EXPECT_EQ(top.front().covers.size(), 3u);
    EXPECT_EQ(top.back().name, "G3");
}

TEST(HomeFigures, WeeksFollowLocalMidnightAcrossADaylightSavingChange) {
    // Wednesday 1 April 2026; summer time began on Sunday 29 March at 02:00.
    const double now = at(2026, 4, 1, 12, 0);
    // Each row gives a start time, then the weeks back from the current one, then the weekday
    // counted from Monday as 0. With now on 1 April, row 0 starts on Monday 30 March and row 3 on
    // Monday 9 March.
    const std::vector<std::tuple<double, int, int>> cases = {
        {at(2026, 3, 29, 23, 30), 1, 6},  // the Sunday after the change: last week, "D"
        {at(2026, 3, 30, 0, 10), 0, 0},   // Monday just after midnight (22:10 UTC on Sunday)
        {at(2026, 3, 29, 1, 30), 1, 6},   // before the change, same day
        {at(2026, 3, 9, 0, 0), 3, 0},     // the first moment of the fourth week
        {at(2026, 4, 5, 23, 59), 0, 6},   // later this week
    };
    for (const auto& [start, row, column] : cases) {
        const auto weeks = ListeningWeeks::of({{"/a", start, 60}}, now, kMadrid);
        EXPECT_EQ(weeks.cells[size_t(row)][size_t(column)], 60) << QDateTime::fromSecsSinceEpoch(qint64(start), kMadrid).toString().toStdString();
        EXPECT_EQ(weeks.total(), 60);
    }
    // These are the last minute before the four weeks and the first moment after them. Going back
    // 21 days of 86400 s from 30 March at 00:00 would land on 8 March at 23:00, because 29 March
    // has 23 hours, and the first of these times would then be counted. Week limits must come from
    // calendar dates.
    for (double ignored : {at(2026, 3, 8, 23, 59), at(2026, 4, 6, 0, 0)})
        EXPECT_EQ(ListeningWeeks::of({{"/a", ignored, 60}}, now, kMadrid).total(), 0);
    // Listening that is not a finite positive time adds nothing.
    const auto odd = ListeningWeeks::of({{"/a", now, -5}, {"/a", now, std::nan("")}, {"/a", now, 30}}, now, kMadrid);
    EXPECT_EQ(odd.total(), 30);
    EXPECT_EQ(odd.dayMax(), 30);
    // With no listening the maximum is 1, not 0, so a share of the maximum can be computed without
    // dividing by zero.
    EXPECT_EQ(ListeningWeeks().weekMax(), 1);
    EXPECT_EQ(ListeningWeeks().dayMax(), 1);
}

TEST(HomeFigures, PeriodsStartOnTheCalendar) {
    const double now = at(2026, 3, 31, 12, 0);
    // The start keeps the wall-clock time: from 24 to 31 March at noon is 167 hours, not 168,
    // because of the change on the 29th.
    EXPECT_EQ(*ListeningBreakdown::start(Period::week, now, kMadrid), at(2026, 3, 24, 12, 0));
    // 31 February does not exist, so a month back is cut to the last day of that month, the 28th
    // in 2026.
    EXPECT_EQ(*ListeningBreakdown::start(Period::month, now, kMadrid), at(2026, 2, 28, 12, 0));
    EXPECT_EQ(*ListeningBreakdown::start(Period::year, now, kMadrid), at(2025, 3, 31, 12, 0));
    EXPECT_FALSE(ListeningBreakdown::start(Period::all, now, kMadrid));
}

// Holds the inputs of a breakdown: play counts, the listening log and a small library. The
// language is Spanish because tracks without artist or genre are expected under translated names.
struct BreakdownFixture : ::testing::Test {
    test::ScopedLanguage spanish{"es"};
    const double now = at(2026, 3, 31, 12, 0);
    ListenHistory log;
    PlayStats::Store stats;
    // b1 lacks artist and genre, c1 and d1 differ in the case of the artist on the same album, and
    // d1 has a genre of spaces. Each of these takes its own path through the grouping.
    LibraryIndex lib = index({
        track("/m/a1", "Ana", "Mar", "Rock; Pop", 200),
        track("/m/b1", "", "Sin nombre", "", 100),
        track("/m/c1", "bruno", "Luz", "Jazz/Fusion", 50),
        track("/m/d1", "Bruno", "Luz", "  ", 50),
    });

    // Works in two steps, as a caller must: seconds per path for the period, then grouping by
    // looking each path up. byPath holds pointers into lib.tracks, so the index must not be
    // replaced while it is in use.
    ListeningBreakdown of(Period period) {
        const auto seconds = ListeningBreakdown::seconds(period, *lib.tracks, stats, log, now, kMadrid);
        ListeningBreakdown::TrackByPath byPath;
        for (const Track& t : *lib.tracks) byPath.emplace(t.path, ListeningBreakdown::Known{&t, nullptr});
        return ListeningBreakdown::of(seconds, byPath, lib.albums);
    }
    // The list is the whole log, not an addition to it: a second call has to repeat the earlier
    // events that should stay.
    void events(std::vector<ListenEvent> list) { log.follow(list); }
};

TEST_F(BreakdownFixture, AllTimeCountsPlaysTimesDurationElseTheLog) {
    stats.plays = {{"/m/a1", 3}, {"/m/c1", 0}};
    // 1e7 s is about 116 days, so these events count for all time but fall outside the week. For
    // a1 the count wins and the logged 40 s are not added; b1 has no count and sums to 40 + 25 =
    // 65.
    events({{"/m/a1", now - 1e7, 40},
            {"/m/b1", now - 1e7, 40},
            {"/m/b1", now - 10, 25},
            {"/m/c1", now - 10, 10},
            {"/gone", now - 10, 1000}});
    const auto seconds = ListeningBreakdown::seconds(Period::all, *lib.tracks, stats, log, now, kMadrid);
    EXPECT_EQ(seconds.at("/m/a1"), 600);  // 3 × 200, whatever the log holds
    EXPECT_EQ(seconds.at("/m/b1"), 65);
    EXPECT_EQ(seconds.at("/m/c1"), 10);  // a count of 0 is no count
    const auto all = of(Period::all);
    EXPECT_EQ(all.genres, (std::vector<ListeningBreakdown::Entry>{{"Rock", 600}, {"Sin género", 65}, {"Jazz", 10}}));
    ASSERT_EQ(all.artists.size(), 3u);
    EXPECT_EQ(all.artists[1].name, "Artista desconocido");
    ASSERT_EQ(all.albums.size(), 3u);
    EXPECT_EQ(all.albums[0].album.title(), "Mar");
    EXPECT_EQ(all.albums[0].seconds, 600);

    const auto week = of(Period::week);  // the last week's events only; "/gone" counts nowhere
    EXPECT_EQ(week.genres, (std::vector<ListeningBreakdown::Entry>{{"Sin género", 25}, {"Jazz", 10}}));
}

TEST_F(BreakdownFixture, EmptyPeriodsAndGroupingEdges) {
    EXPECT_FALSE(of(Period::all).any());
    // 40 days ago is outside the week and inside the year. The recent event belongs to a path the
    // library does not know, so the week has logged seconds but nothing to show.
    events({{"/m/a1", now - 40 * 86400.0, 30}, {"/gone", now - 10, 30}});
    EXPECT_FALSE(of(Period::week).any());  // only an unknown path in the week
    EXPECT_TRUE(of(Period::year).any());

    // Album artists differing in case: one album key, two artist names; a
    // genre of spaces only counts under an empty name.
    events({{"/m/a1", now - 40 * 86400.0, 30}, {"/gone", now - 10, 30}, {"/m/c1", now - 5, 20},
            {"/m/d1", now - 5, 30}});
    const auto week = of(Period::week);
    EXPECT_EQ(week.artists, (std::vector<ListeningBreakdown::Entry>{{"Bruno", 30}, {"bruno", 20}}));
    ASSERT_EQ(week.albums.size(), 1u);
    EXPECT_EQ(week.albums[0].seconds, 50);
    EXPECT_EQ(week.genres, (std::vector<ListeningBreakdown::Entry>{{"", 30}, {"Jazz", 20}}));
}

TEST_F(BreakdownFixture, OnlyTheTopFourAlbumKeysAreTriedAndAGapStays) {
    std::vector<Track> tracks;
    std::vector<ListenEvent> list;
    for (int i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i);
        tracks.push_back(track("/m/" + n, "Artist " + n, "Album " + n, "G", 100));
        // Seconds fall from 100 to 95 with the index, which fixes the ranking as Album 0 to Album
        // 5.
        list.push_back({"/m/" + n, now - 10, 100.0 - i});
    }
    lib = index(tracks);
    events(list);
    std::vector<Album> albums = lib.albums;
    // The four largest keys are 0, 1, 2 and 3. Key 1 finds no album and is dropped, and Album 4
    // does not move up, so three albums remain. Artists need no album object and keep all four.
    albums.erase(albums.begin() + 1);  // the second largest is not in the library's albums
    const auto seconds = ListeningBreakdown::seconds(Period::week, *lib.tracks, stats, log, now, kMadrid);
    ListeningBreakdown::TrackByPath byPath;
    // The map is built here because the fixture's helper would pass lib.albums, which still has
    // the erased album.
    for (const Track& t : *lib.tracks) byPath.emplace(t.path, ListeningBreakdown::Known{&t, nullptr});
    const auto b = ListeningBreakdown::of(seconds, byPath, albums);
    ASSERT_EQ(b.albums.size(), 3u);
    EXPECT_EQ(b.albums[0].album.title(), "Album 0");
    EXPECT_EQ(b.albums[1].album.title(), "Album 2");
    EXPECT_EQ(b.albums[2].album.title(), "Album 3");
    EXPECT_EQ(b.artists.size(), 4u);
    EXPECT_EQ(b.artists.back().name, "Artist 3");
}

TEST(HomeFigures, RecentAlbumsAndArtists) {
    test::ScopedLanguage spanish{"es"};
    std::vector<Track> tracks;
    for (int i = 0; i < 25; ++i) {
        const std::string n = std::to_string(i);
        // Dates cycle through 1000 to 1004, which makes groups of equal dates to test ties. Album
        // 3 gets 0, the value for no known date.
        tracks.push_back(track("/m/" + n + "/1", "Artist " + n, "Album " + n, "", 100, i == 3 ? 0 : 1000.0 + i % 5));
    }
    // With no album tag the title comes from the folder, "x". Its date of 5000 makes it the newest
    // added, and its missing artist reaches the translated unknown name.
    tracks.push_back(track("/m/x/1", "", "", "", 100, 5000));
    const auto lib = index(tracks);
    // Albums 1 and 4 tie at 50 and keep the library's order after Album 2 at 70. Albums without a
    // play time are left out, not listed last.
    RecentActivity::LastPlayed played = {{"/m/1/1", 50}, {"/m/2/1", 70}, {"/m/4/1", 50}, {"/m/x/1", 10}};
    EXPECT_EQ(titles(RecentActivity::played(lib.albums, played)), (std::vector<std::string>{"Album 2", "Album 1", "Album 4", "x"}));
    const auto added = RecentActivity::added(lib.albums);
    // There are 26 albums, and the default limit is 20. The call with 30 below returns them all,
    // which is how the undated Album 3 becomes visible at the end.
    ASSERT_EQ(added.size(), 20u);
    EXPECT_EQ(added.front().album.title(), "x");
    std::vector<std::string> latest;  // added at 1004: 4, 9, 14, 19, 24, in the library's order
    for (const Album& a : lib.albums)
        if (a.addedAt() == 1004) latest.push_back(a.title());
    ASSERT_EQ(latest.size(), 5u);
    const auto addedTitles = titles(added);
    EXPECT_EQ(std::vector<std::string>(addedTitles.begin() + 1, addedTitles.begin() + 6), latest);
    EXPECT_EQ(titles(RecentActivity::added(lib.albums, 30)).back(), "Album 3");  // date 0 last
    EXPECT_TRUE(RecentActivity::played(lib.albums, {}).empty());

    // One artist played twice counts once, with the later time; the unknown
    // artist has a name of its own; at most 12.
    played["/m/0/1"] = 5;
    // Only the vector grows: lib was built from a copy, and the artist list is computed from
    // tracks directly. Artist 1 now has times 50 and 90, and the later one moves it ahead of
    // Artist 2 at 70.
    tracks.push_back(track("/m/1/2", "Artist 1", "Album 1", "", 100));
    played["/m/1/2"] = 90;
    EXPECT_EQ(RecentActivity::artists(tracks, played),
              (std::vector<std::string>{"Artist 1", "Artist 2", "Artist 4", "Artista desconocido", "Artist 0"}));
    RecentActivity::LastPlayed all;
    // Each time equals the artist's number, so the latest twelve are 24 down to 13.
    for (int i = 0; i < 25; ++i) all["/m/" + std::to_string(i) + "/1"] = i;
    const auto twelve = RecentActivity::artists(tracks, all);
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve.front(), "Artist 24");
    EXPECT_EQ(twelve.back(), "Artist 13");
}

TEST(HomeFigures, HoursRoundHalfAwayAndSkipUnusableDurations) {
    const auto hours = [](std::vector<double> durations) {
        std::vector<Track> tracks;
        for (double d : durations) tracks.push_back(track("/p", "a", "b", "", d));
        return HomeDigest::hoursOf(tracks);
    };
    EXPECT_EQ(hours({}), 0);
    EXPECT_EQ(hours({3600 + 29 * 60 + 59}), 1);
    // 1.5 hours rounds up to 2, while 1:29:59 above stays at 1. The durations are summed before
    // rounding; rounding each track would give other results for short ones.
    EXPECT_EQ(hours({3600, 1800}), 2);
    // NaN, negative and infinite durations are skipped one by one. Adding them would turn the sum
    // into NaN or infinity, or take the valid hour away.
    EXPECT_EQ(hours({3600, std::nan(""), -7200, INFINITY}), 1);
    // Each value is finite and passes the check, but their sum overflows to infinity. The result
    // is held at a fixed ceiling, since converting infinity to an integer is undefined.
    EXPECT_EQ(hours({1e308, 1e308}), 1'000'000'000'000'000);
}

// The music counter: whole minutes below an hour, whole hours from there.
TEST(HomeFigures, MusicTimeIsMinutesBelowAnHourThenHours) {
    using M = HomeDigest::MusicTime;
    // The expected pair is the number and whether it is in minutes. The unit is chosen after
    // rounding to minutes: 59:29 gives 59 minutes, but 59:30 rounds to 60 and must show as 1 hour.
    // Unusable durations are skipped here too, so 600 + 180 s gives 13 minutes.
    const struct {
        std::vector<double> durations;
        M expected;
    } cases[] = {
        {{}, {0, true}},
        {{13 * 60 + 10}, {13, true}},
        {{600, 180, std::nan(""), -60}, {13, true}},
        {{59 * 60 + 29}, {59, true}},
        {{59 * 60 + 30}, {1, false}},  // 60 minutes: an hour
        {{3600 + 29 * 60}, {1, false}},
        {{5400}, {2, false}},
    };
    for (const auto& c : cases) {
        std::vector<Track> tracks;
        for (double d : c.durations) tracks.push_back(track("/p", "a", "b", "", d));
        EXPECT_EQ(HomeDigest::musicTimeOf(tracks), c.expected) << (c.durations.empty() ? 0 : c.durations[0]);
    }
}

TEST(HomeFigures, TheLogCopyTakesOnlyNewEventsAndNoticesAReplacedLog) {
    std::vector<ListenEvent> events;
    for (int i = 0; i < 10000; ++i) events.push_back({"/p" + std::to_string(i % 7), double(i), 10});
    ListenHistory copy;
    copy.follow(events);
    EXPECT_EQ(copy.size(), 10000u);
    EXPECT_EQ(copy.blockCount(), 3u);  // 4096 + 4096 + 1808
    // A copy taken while the last block is only partly full. The next event goes into that block
    // (1808 becomes 1809, so there are still three), and this earlier copy must not see it.
    const ListenHistory before = copy;
    events.push_back({"/new", 1e6, 12});
    copy.follow(events);
    EXPECT_EQ(copy.size(), 10001u);
    EXPECT_EQ(copy.blockCount(), 3u);
    EXPECT_EQ(before.size(), 10000u);  // an earlier copy is not changed
    double last = 0;
    // Returning false ends the walk, so this reads the newest event without passing over the other
    // 10000.
    copy.forEachBackwards([&](const ListenEvent& e) {
        last = e.start;
        return false;
    });
    EXPECT_EQ(last, 1e6);

    // Another log of the same length or longer: copied anew.
    events[10000] = {"/other", 2e6, 12};
    events.push_back({"/more", 3e6, 12});
    copy.follow(events);
    double sum = 0;
    copy.forEach([&](const ListenEvent& e) { sum += e.start >= 2e6 ? 1 : 0; });
    EXPECT_EQ(sum, 2);
    // A list shorter than the copy cannot be a continuation of it, so the copy starts again and
    // shrinks to 3.
    copy.follow({events.begin(), events.begin() + 3});
    EXPECT_EQ(copy.size(), 3u);

    // A long log copied a part at a time: complete after the last part, in order.
    ListenHistory parts;
    // Starts at 1 to include the call that returns true and ends the loop. The 10002 events go in
    // parts of 4096, 4096 and 1810, which makes three calls.
    int calls = 1;
    while (!parts.follow(events, false, 4096)) ++calls;
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(parts.size(), events.size());
    // The first event starts at 0, so the comparison begins below it. Strictly rising starts show
    // that no part was copied twice or out of order.
    double previous = -1;
    bool ordered = true;
    parts.forEach([&](const ListenEvent& e) {
        ordered = ordered && e.start > previous;
        previous = e.start;
    });
    EXPECT_TRUE(ordered);
}

}  // namespace
}  // namespace quavel
