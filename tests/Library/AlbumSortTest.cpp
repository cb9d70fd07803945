// The album grid's orders: each sort mode with its stability rule, the
// quality score, and the items with and without edition grouping.

#include <gtest/gtest.h>

#include "Library/AlbumSort.h"

namespace quavel {
namespace {

Track track(int64_t id, std::string codec, int64_t rate, int64_t bits, int64_t kbps = 0, double added = 0) {
    Track t;
    t.id = id;
    t.codec = std::move(codec);
    // Both flags are read from t.codec because the parameter has already been moved from. Other
    // codecs, such as MP3, leave both false.
    t.isDSD = t.codec == "DSD";
    t.lossless = t.codec == "FLAC";
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.bitrate = kbps;
    t.addedAt = added;
    return t;
}

// The id is given by the caller, unlike the title, so the expected orders can name albums whose
// titles differ only in case.
Album album(const std::string& id, std::string title, int64_t year = 0, std::vector<Track> tracks = {},
            std::string artist = "Ana") {
    return Album(id, std::move(title), std::move(artist), year, std::move(tracks));
}

std::vector<std::string> ids(const std::vector<Album>& albums) {
    std::vector<std::string> out;
    for (const auto& a : albums) out.push_back(a.id());
    return out;
}

// All the albums share one artist, so sorting by artist must return the given order. Year runs
// newest first: e (2010), then b and d (2001), a and c (1999), f and g (1980), each pair in given
// order.
TEST(AlbumSort, EachModeIsStableOnEqualKeys) {
    const std::vector<Album> given = {
        album("a", "beta", 1999, {track(1, "MP3", 44100, 0, 320, 10)}),
        album("b", "Alpha", 2001, {track(2, "FLAC", 96000, 24, 0, 30)}),
        album("c", "alpha", 1999, {}),
        album("d", "Gamma", 2001, {track(3, "FLAC", 44100, 8, 0, 30)}),
        album("e", "delta", 2010, {}),
        album("f", "Track 10", 1980, {track(4, "FLAC", 44100, 16, 0, 5)}),
        album("g", "Track 2", 1980, {track(5, "DSD", 2822400, 1, 0, 5)}),
    };
    struct Row {
        AlbumSort sort;
        std::vector<std::string> expected;
    } rows[] = {
        {AlbumSort::artist, {"a", "b", "c", "d", "e", "f", "g"}},
        // Case only: given order; digits by value.
        {AlbumSort::title, {"b", "c", "a", "e", "d", "g", "f"}},
        {AlbumSort::year, {"e", "b", "d", "a", "c", "f", "g"}},
        // Without tracks: 0, after everything added later.
        {AlbumSort::added, {"b", "d", "a", "f", "g", "c", "e"}},
        // 8 bits counts as 16; empty albums score 0 and keep their places at the end.
        {AlbumSort::quality, {"g", "b", "d", "f", "a", "c", "e"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ids(AlbumOrder::sorted(given, r.sort, "en")), r.expected) << rawValue(r.sort);
}

TEST(AlbumSort, QualityScoreOfTheBestTrack) {
    EXPECT_EQ(AlbumOrder::qualityScore(album("x", "x")), 0);
    // The expected numbers fit a base of 1,000,000 for lossless plus rate times bits over 100:
    // 44100 * 16 / 100 = 7056.
    EXPECT_EQ(AlbumOrder::qualityScore(album("x", "x", 0, {track(1, "FLAC", 44100, 16)})), 1'007'056);
    EXPECT_EQ(AlbumOrder::qualityScore(album("x", "x", 0, {track(1, "FLAC", 44100, 8)})), 1'007'056);
    // The score is that of the best track, neither the first one nor a sum: 96000 * 24 / 100 =
    // 23040 on top of the lossless base, with the MP3 adding nothing.
    EXPECT_EQ(AlbumOrder::qualityScore(
                  album("x", "x", 0, {track(1, "MP3", 44100, 0, 320), track(2, "FLAC", 96000, 24)})),
              1'023'040);
    // DSD starts from 10,000,000, far above the FLAC scores here, and adds 2822400 / 1000 with the
    // fraction dropped.
    EXPECT_EQ(AlbumOrder::qualityScore(album("x", "x", 0, {track(1, "DSD", 2822400, 1)})), 10'002'822);
    // A corrupt rate saturates instead of wrapping into a negative score.
    EXPECT_GT(AlbumOrder::qualityScore(album("x", "x", 0, {track(1, "FLAC", INT64_MAX, 32)})), 0);
}

TEST(AlbumSort, ItemsGroupEditionsWhereTheFirstStood) {
    const std::vector<Album> given = {
        album("1", "Night Songs", 1990, {track(1, "FLAC", 44100, 16)}),
        album("2", "Harbour", 1995, {track(2, "FLAC", 44100, 16)}),
        album("3", "Night Songs (Remastered)", 2010, {track(3, "FLAC", 96000, 24)}),
        album("4", "Night Songs [Deluxe]", 2015, {track(4, "FLAC", 44100, 16)}),
    };
    // Albums 1, 3 and 4 merge into one item at the place of album 1, ahead of Harbour. Album 3
    // represents them for its 96000/24 track, although album 4 is newer.
    const auto grouped = AlbumOrder::items(given, AlbumSort::artist, true, "en");
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0].album.id(), "3");  // the best edition stands for the record
    EXPECT_EQ(grouped[0].count, 3u);
    EXPECT_EQ(grouped[1].album.id(), "2");
    EXPECT_EQ(grouped[1].count, 1u);

    // With grouping off the editions stay separate, each counted as 1, and the year order puts
    // album 4 (2015) first.
    const auto flat = AlbumOrder::items(given, AlbumSort::year, false, "en");
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[0].album.id(), "4");
    for (const auto& item : flat) EXPECT_EQ(item.count, 1u);
    EXPECT_TRUE(AlbumOrder::items({}, AlbumSort::quality, true).empty());
}

TEST(AlbumSort, OnlyTheFiveLabelsAreOrders) {
    EXPECT_EQ(RawValues<AlbumSort>::cases.size(), 5u);
    // Lookup goes by the stored label, matched exactly: the enumerator's own name and a label in
    // different case both give nullopt, so changing a label's spelling breaks lookups of the old
    // one.
    EXPECT_EQ(fromRawValue<AlbumSort>("Calidad"), AlbumSort::quality);
    EXPECT_EQ(fromRawValue<AlbumSort>("artist"), std::nullopt);
    EXPECT_EQ(fromRawValue<AlbumSort>("calidad"), std::nullopt);
}

}  // namespace
}  // namespace quavel
