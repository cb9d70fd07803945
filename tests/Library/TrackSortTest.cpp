// The track table's multi-key order: header clicks, each column's key and
// the stable tie-breaks.

#include <gtest/gtest.h>

#include "Library/TrackSort.h"

namespace quavel {
namespace {

using C = TrackColumn;

// Album and format are the same for all tracks built here, so those columns tie until a test
// changes them.
Track track(int64_t id, std::string title, std::string artist, int64_t number = 0, int64_t year = 0) {
    Track t;
    t.id = id;
    t.path = "/m/" + std::to_string(id) + ".flac";
    t.title = std::move(title);
    t.artist = std::move(artist);
    t.album = "Disco";
    t.trackNo = number;
    t.year = year;
    t.codec = "FLAC";
    t.lossless = true;
    t.sampleRate = 44100;
    t.bitDepth = 16;
    return t;
}

// The sort returns row positions, not ids, so each is mapped back through `tracks`. The keys are
// built for the "en" locale.
std::vector<int64_t> sortedIds(const std::vector<Track>& tracks, const TrackSortOrder& order) {
    const TrackOrder::Keys keys(tracks, "en");
    std::vector<int64_t> out;
    for (uint32_t r : TrackOrder::sort(keys, order)) out.push_back(tracks[r].id);
    return out;
}

TEST(TrackSort, HeaderClicksEditTheOrder) {
    // The flag is true for ascending. Clicking the leading column flips it; clicking another moves
    // it to the front ascending, drops its old entry and keeps the rest as tie-breaks.
    struct Row {
        TrackSortOrder before;
        C clicked;
        TrackSortOrder after;
    } rows[] = {
        {TrackOrder::initial(), C::title, {{C::title, true}, {C::artist, true}}},
        {{{C::title, true}, {C::artist, true}}, C::title, {{C::title, false}, {C::artist, true}}},
        {{{C::title, false}, {C::artist, true}}, C::title, {{C::title, true}, {C::artist, true}}},
        {{{C::title, false}, {C::artist, true}}, C::artist, {{C::artist, true}, {C::title, false}}},
        {{}, C::year, {{C::year, true}}},
    };
    for (const Row& r : rows) EXPECT_EQ(TrackOrder::clicked(r.before, r.clicked), r.after);
}

TEST(TrackSort, ColumnsAndTieBreaks) {
    std::vector<Track> tracks = {
        track(1, "Track 10", "bob", 2, 1999), track(2, "track 2", "Ana", 0, 0), track(3, "Éxodo", "bob", 1, 2001),
        track(4, "Exit", "ana", 7, 1999),     track(5, "Track 2", "Bob", 3, 2001),
    };
    // The other three tracks keep the default duration and tie, so the descending row ends 3, 4,
    // 5.
    tracks[0].duration = 300;
    tracks[1].duration = 100;
    // Formats: MP3 320 < FLAC 16/44.1 < FLAC 24/96 < DSD64.
    tracks[2].codec = "MP3", tracks[2].lossless = false, tracks[2].bitrate = 320;
    tracks[3].sampleRate = 96000, tracks[3].bitDepth = 24;
    // Marked lossy and still at 16 bits, this track must nevertheless rank above the 24/96 FLAC.
    tracks[4].codec = "DSD", tracks[4].lossless = false, tracks[4].isDSD = true, tracks[4].sampleRate = 2822400;
    // Ties keep the given order in descending sorts too: by title descending, 2 still precedes 5.
    // With artist descending as second key, "Bob" puts 5 ahead of 2.
    struct Row {
        TrackSortOrder order;
        std::vector<int64_t> expected;
    } rows[] = {
        // Case ignored, so equal artists keep the given order.
        {TrackOrder::initial(), {2, 4, 1, 3, 5}},
        // Digits by value, accents after the plain letter, case ignored (2 and 5 tie).
        {{{C::title, true}}, {4, 3, 2, 5, 1}},
        {{{C::title, true}, {C::artist, false}}, {4, 3, 5, 2, 1}},
        {{{C::title, false}}, {1, 2, 5, 3, 4}},
        // 0 sorts first.
        {{{C::number, true}}, {2, 3, 1, 5, 4}},
        {{{C::year, false}, {C::number, true}}, {3, 5, 1, 4, 2}},
        {{{C::duration, false}}, {1, 2, 3, 4, 5}},
        {{{C::format, true}}, {3, 1, 2, 4, 5}},
    };
    for (const Row& r : rows) EXPECT_EQ(sortedIds(tracks, r.order), r.expected);
}

// Building the keys and sorting must both cope with no rows.
TEST(TrackSort, EmptyList) { EXPECT_TRUE(sortedIds({}, TrackOrder::initial()).empty()); }

}  // namespace
}  // namespace quavel
