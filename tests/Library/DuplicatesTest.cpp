/*
 * Builds tracks in memory and checks how copies of one recording are recognised, grouped and
 * ranked, and how sample rates are counted into labelled rows. The duplicate tests go from the key
 * of a single track to whole lists, whose groups are reduced to ids so that one comparison covers
 * membership and order. Tracks start with equal quality and tests change the fields that should
 * matter. Names for a missing artist and the decimal separator depend on the language, so tests
 * that reach them install a language first.
 */
#include <gtest/gtest.h>

#include "Library/Duplicates.h"
#include "Library/RateHistogram.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// Two copies made here tie on codec, rate and depth, so their order in a group can come from
// length alone unless a test changes a quality field. The id also makes the path unique.
Track copy(int64_t id, std::string artist, std::string title, double duration) {
    Track t;
    t.id = id;
    t.path = "/m/" + std::to_string(id) + ".flac";
    t.artist = std::move(artist);
    t.title = std::move(title);
    t.duration = duration;
    t.codec = "FLAC";
    t.lossless = true;
    t.sampleRate = 44100;
    t.bitDepth = 16;
    return t;
}

// Keeps the order of the groups and of the tracks inside them, so comparing the result also checks
// ranking.
std::vector<std::vector<int64_t>> groupIds(const std::vector<DuplicateGroup>& groups) {
    std::vector<std::vector<int64_t>> out;
    for (const auto& g : groups) {
        out.emplace_back();
        for (const Track& t : g.tracks) out.back().push_back(t.id);
    }
    return out;
}

TEST(Duplicates, KeyFoldsAndDropsBracketedVersionNotes) {
    test::ScopedLanguage spanish("es");
    // A key is the folded artist, the byte 0x1f and the folded title. The literals are split after
    // \x1f because a hex escape takes in following letters from a to f.
    struct Row {
        Track track;
        std::string key;
    } rows[] = {
        {copy(1, "Los Ríos", "Tema (Remastered 2011)", 0), "los rios\x1f" "tema"},
        {copy(2, "X", "Tema [Mono]", 0), "x\x1f" "tema"},
        {copy(3, "X", "TEMA", 0), "x\x1f" "tema"},
        {copy(4, "X", "Tema (Live)", 0), "x\x1f" "tema (live)"},
        {copy(5, "X", "Tema - Remastered", 0), "x\x1f" "tema - remastered"},
        {copy(6, "X", "Tema (Versión única)", 0), "x\x1f" "tema"},
        {copy(7, "X", "Tema (Radio Edit) (Live)", 0), "x\x1f" "tema (live)"},
        {copy(8, "X", "  Tema\n", 0), "x\x1f" "tema"},
        // A note starts at the first opening bracket before its word and ends at the first closing one after it.
        {copy(9, "X", "Tema (Live) (Stereo) fin", 0), "x\x1f" "tema fin"},
        {copy(10, "", "Tema", 0), "artista desconocido\x1f" "tema"},
    };
    for (const Row& row : rows) EXPECT_EQ(Duplicates::key(row.track), row.key) << row.track.title;
    // An empty artist falls back to the album artist before the "unknown" name is used, so this
    // key equals that of the first row.
    Track albumArtistOnly = copy(11, "", "Tema", 0);
    albumArtistOnly.albumArtist = "Los Ríos";
    EXPECT_EQ(Duplicates::key(albumArtistOnly), "los rios\x1f" "tema");
}

TEST(Duplicates, RemasterAndOriginalFormOneGroupBestFirst) {
    Track hiRes = copy(1, "Los Ríos", "Tema (Remastered 2011)", 241.2);
    hiRes.sampleRate = 96000;
    hiRes.bitDepth = 24;
    Track mp3 = copy(2, "Los Ríos", "Tema", 242.9);
    mp3.codec = "MP3";
    mp3.lossless = false;
    mp3.bitrate = 320;
    // The live note stays in the key, which keeps this track apart although its length would fit.
    Track other = copy(3, "Los Ríos", "Tema (Live)", 241.0);
    // The two untitled tracks agree in artist, title and length, yet must form no group: an empty
    // title says nothing about being the same recording.
    Track untitled = copy(4, "Los Ríos", "", 241.0);
    Track untitledToo = copy(5, "Los Ríos", "", 241.0);
    // The lossy copy goes in first and must come out second. The lengths differ by 242.9 - 241.2 =
    // 1.7 s, close enough to join.
    const auto groups = Duplicates::find({mp3, other, hiRes, untitled, untitledToo});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groupIds(groups), (std::vector<std::vector<int64_t>>{{1, 2}}));
    // The key, then the id of the shorter copy.
    EXPECT_EQ(groups[0].id, "los rios\x1f" "tema1");
}

// Tracks with one key are taken by length and split where the step to the next is over 3 s. In the
// first row 200, 202.5 and 205 have steps of 2.5 s, giving ids 4, 3, 2.
TEST(Duplicates, RunsOfLengthsWithinThreeSeconds) {
    struct Row {
        std::vector<double> durations;
        std::vector<std::vector<int64_t>> groups;
    } rows[] = {
        {{209, 205, 202.5, 200}, {{4, 3, 2}}},  // 209 is 4 s from 205: alone, dropped
        {{200, 210}, {}},
        {{200, 203}, {{1, 2}}},                 // 3.0 s exactly joins
        {{200, 203, 206, 209}, {{1, 2, 3, 4}}}, // each step counts from the run's last track
        {{100, 101, 200, 202}, {{1, 2}, {3, 4}}},
        {{0, 0}, {{1, 2}}},
    };
    for (const Row& row : rows) {
        std::vector<Track> tracks;
        // Ids count from 1 in list order, so the expected numbers are positions in the row's
        // durations.
        int64_t id = 1;
        for (double d : row.durations) tracks.push_back(copy(id++, "A", "Tema", d));
        EXPECT_EQ(groupIds(Duplicates::find(tracks)), row.groups) << ::testing::PrintToString(row.durations);
    }
}

TEST(Duplicates, EqualQualityKeepsLengthOrderAndIdsAreStable) {
    // Neither input order nor id order matches the expected 17, 40, 9: only the lengths 100, 101,
    // 102 do. "A"/"Dos" and "a"/"dos" meet because keys are folded.
    const std::vector<Track> tracks{copy(40, "B", "Uno", 101), copy(17, "B", "Uno", 100), copy(9, "B", "Uno", 102),
                                    copy(5, "A", "Dos", 50), copy(6, "a", "dos", 51)};
    const auto groups = Duplicates::find(tracks);
    // Groups by the first track's display artist, code-point order.
    EXPECT_EQ(groupIds(groups), (std::vector<std::vector<int64_t>>{{5, 6}, {17, 40, 9}}));
    EXPECT_EQ(groups[1].id, "b\x1f" "uno17");
    EXPECT_EQ(groupIds(Duplicates::find(tracks)), groupIds(groups));
    EXPECT_EQ(Duplicates::find(tracks)[1].id, groups[1].id);
    EXPECT_TRUE(Duplicates::find({}).empty());
}

TEST(RateHistogram, LabelsFamiliesAndOrder) {
    auto at = [](int64_t rate, bool dsd = false) {
        Track t;
        t.sampleRate = rate;
        t.isDSD = dsd;
        t.lossless = true;
        return t;
    };
    {
        test::ScopedLanguage spanish("es");
        EXPECT_TRUE(rateHistogram({}).empty());
        EXPECT_EQ(rateHistogram({at(5644800, true), at(44100)}),
                  (std::vector<RateCount>{{"44,1 kHz", 1, 0}, {"DSD128", 1, 2}}));
        // The last number of a row is 0 for multiples of 44100 (a rate of 0 included), 1 for the
        // other PCM rates and 2 for DSD. 22050 is half of 44100, not a multiple, so it gets 1. Its
        // label rounds 22.05 to one decimal.
        EXPECT_EQ(rateHistogram({at(96000), at(2822400, true), at(48000), at(0), at(88200), at(96000), at(44100),
                                 at(2822400, true), at(22050)}),
                  (std::vector<RateCount>{{"\u2014", 1, 0},
                                          {"22,1 kHz", 1, 1},
                                          {"44,1 kHz", 1, 0},
                                          {"48 kHz", 1, 1},
                                          {"88,2 kHz", 1, 0},
                                          {"96 kHz", 2, 1},
                                          {"DSD64", 2, 2}}));
    }
    // The Spanish scope ended with the block above, and the same rate now takes a decimal point.
    test::ScopedLanguage english("en");
    EXPECT_EQ(rateHistogram({at(88200)}), (std::vector<RateCount>{{"88.2 kHz", 1, 0}}));
}

}  // namespace
}  // namespace quavel
