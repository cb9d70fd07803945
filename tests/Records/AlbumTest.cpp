/*
 * Checks how an album picks its best track, finds its added time, compares with other albums and
 * refers to tracks held elsewhere. The helper's tracks differ only in id, rate, depth and added
 * time, so those alone decide the results.
 */
#include <gtest/gtest.h>

#include "Records/Album.h"

namespace quavel {
namespace {

Track track(int64_t id, int64_t rate, int64_t bits, double addedAt) {
    Track t;
    t.id = id;
    t.codec = "FLAC";
    t.lossless = true;
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.addedAt = addedAt;
    return t;
}

TEST(Album, BestAndAddedAt) {
    const Album same("k", "T", "A", 2001, {track(1, 44100, 16, 5), track(2, 44100, 16, 9), track(3, 44100, 16, 2)});
    ASSERT_TRUE(same.best());
    EXPECT_EQ(same.best()->id, 1);  // ties go to the earliest
    EXPECT_EQ(same.addedAt(), 9);

    // Both times are below zero, so a maximum that started from 0 would wrongly give 0.
    const Album mixed("k", "T", "A", 2001, {track(1, 44100, 16, -5), track(2, 96000, 24, -9)});
    EXPECT_EQ(mixed.best()->id, 2);
    EXPECT_EQ(mixed.addedAt(), -5);  // the largest, even when negative

    const Album empty("k", "T", "A", 2001, {});
    EXPECT_FALSE(empty.best());
    EXPECT_EQ(empty.addedAt(), 0);
}

TEST(Album, CoarseEquality) {
    std::vector<Track> tracks{track(1, 44100, 16, 0), track(2, 44100, 16, 0)};
    const Album a("k", "T", "A", 2001, tracks);
    tracks[1].title = "changed";
    const Album b("k", "Other", "B", 1999, tracks);
    EXPECT_EQ(a, b);
    // Equal albums must hash alike, or unordered containers would miss them.
    EXPECT_EQ(std::hash<Album>{}(a), std::hash<Album>{}(b));
    tracks.push_back(track(3, 44100, 16, 0));
    EXPECT_NE(a, Album("k", "T", "A", 2001, tracks));
    EXPECT_NE(a, Album("j", "T", "A", 2001, {track(1, 44100, 16, 0), track(2, 44100, 16, 0)}));
}

TEST(Album, RefersToSharedTracks) {
    auto all = std::make_shared<const std::vector<Track>>(
        std::vector<Track>{track(10, 44100, 16, 1), track(11, 96000, 24, 2), track(12, 48000, 16, 3)});
    // The indices select from the shared vector in album order: {2, 0} gives ids 12 and 10.
    const Album album("k", "T", "A", 2001, all, {2, 0});
    ASSERT_EQ(album.tracks().size(), 2u);
    EXPECT_EQ(&album.tracks()[0], &(*all)[2]);  // no copy
    EXPECT_EQ(album.tracks()[1].id, 10);
    const Album copy = album;
    EXPECT_EQ(&copy.tracks()[0], &(*all)[2]);
    std::vector<int64_t> ids;
    for (const Track& t : album.tracks()) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{12, 10}));
    // Id 11 has the highest rate but is not in this album, so 48000 beats 44100.
    EXPECT_EQ(album.best()->id, 12);
    // Three tracks allow indices 0 to 2, so 3 is the first one refused.
    EXPECT_THROW(Album("k", "T", "A", 0, all, {3}), std::out_of_range);
}

}  // namespace
}  // namespace quavel
