// LRC reading, lyrics from any text, and the JSON form of lyrics.

#include <gtest/gtest.h>

#include "Info/InfoJson.h"
#include "Info/Lyrics.h"

namespace quavel {
namespace {

using Lines = std::vector<Lyrics::Line>;

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores. An `expected` of nullopt means that the text has too few stamped lines to be
// synced.
struct LrcCase {
    const char* name;
    std::string text;
    std::optional<Lines> expected;
};

class ParseLRC : public ::testing::TestWithParam<LrcCase> {};

TEST_P(ParseLRC, ReadsStampedLines) { EXPECT_EQ(Lyrics::parseLRC(GetParam().text), GetParam().expected); }

// Offsets are in milliseconds and a positive one moves lines earlier: with +500, 0.20 would become
// -0.30 and is held at 0, while 1.00 becomes 0.5. Stamps may run past their usual range, so 00:75
// is 75 s and 100:00 is 6000 s. A colon can stand before the fraction, so 00:02:50 is 2.5 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseLRC,
    ::testing::Values(
        LrcCase{"SortedByTime", "[00:03.00]c\n[00:01.00] a \n[00:02.00]b", Lines{{1, "a"}, {2, "b"}, {3, "c"}}},
        LrcCase{"TwoStampsOneText", "[00:10.00][00:50.00]la\n[00:20.00]x\n[00:30]y",
                Lines{{10, "la"}, {20, "x"}, {30, "y"}, {50, "la"}}},
        LrcCase{"TextBetweenStampsDropped", "[00:10.00]one[00:12.00]two\n[00:01]a\n[00:02]b",
                Lines{{1, "a"}, {2, "b"}, {10, "two"}, {12, "two"}}},
        LrcCase{"EmptyTextCounts", "[00:01]\n[00:02]\n[00:03]x", Lines{{1, ""}, {2, ""}, {3, "x"}}},
        LrcCase{"TwoStampedLinesAreTooFew", "[ar:Someone]\n[00:01]a\nplain\n[00:02]b", std::nullopt},
        LrcCase{"PositiveOffsetMovesEarlier", "[offset:+500]\n[00:00.20]a\n[00:01.00]b\n[00:02.00]c",
                Lines{{0, "a"}, {0.5, "b"}, {1.5, "c"}}},
        LrcCase{"NegativeOffsetMovesLaterOnlyFirstTagCounts",
                "[offset: -250]\n[offset:+9000]\n[00:01.00]a\n[00:02.00]b\n[00:03.00]c",
                Lines{{1.25, "a"}, {2.25, "b"}, {3.25, "c"}}},
        LrcCase{"UpperCaseOffsetIgnored", "[OFFSET:+500]\n[00:01]a\n[00:02]b\n[00:03]c", Lines{{1, "a"}, {2, "b"}, {3, "c"}}},
        LrcCase{"EqualTimesKeepTextOrder", "[00:01]b\n[00:01]a\n[00:00]z", Lines{{0, "z"}, {1, "b"}, {1, "a"}}},
        LrcCase{"WindowsLineEnds", "[00:01]a\r\n[00:02]b\r\n[00:03]c\r\n", Lines{{1, "a"}, {2, "b"}, {3, "c"}}},
        LrcCase{"ColonFractionAndLongStamps", "[00:02:50]a\n[00:75.00]b\n[100:00.00]c",
                Lines{{2.5, "a"}, {75, "b"}, {6000, "c"}}},
        LrcCase{"FourDigitFractionIsNoStamp", "[00:01.1234]x\n[00:01]a\n[00:02]b", std::nullopt},
        LrcCase{"WordMarksStayInText", "[00:01]<00:01.50>a\n[00:02]b\n[00:03]c",
                Lines{{1, "<00:01.50>a"}, {2, "b"}, {3, "c"}}},
        LrcCase{"UnicodeLineSeparators", "[00:01]a\u2028[00:02]b\u0085[00:03]c", Lines{{1, "a"}, {2, "b"}, {3, "c"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lyrics, FromSyncedTextJoinsTheLinesAsPlain) {
    const auto lyrics = Lyrics::from("\n [00:01]a\n[00:02]\n[00:03]c \n", "src");
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->synced, (Lines{{1, "a"}, {2, ""}, {3, "c"}}));
    // The stamped line without text stays as an empty line, so the plain words keep the gap
    // between verses.
    EXPECT_EQ(lyrics->plain, "a\n\nc");
    EXPECT_FALSE(lyrics->instrumental);
    EXPECT_EQ(lyrics->source, "src");
}

TEST(Lyrics, FromFewStampsKeepsTheWholeTrimmedText) {
    const auto lyrics = Lyrics::from("  [ar:X]\n[00:01]a\n[00:02]b\n\n", "s");
    ASSERT_TRUE(lyrics);
    EXPECT_FALSE(lyrics->synced);
    // Two stamps are too few, so nothing is read as LRC: the tag and the stamps stay in the text,
    // and only the blanks at both ends go.
    EXPECT_EQ(lyrics->plain, "[ar:X]\n[00:01]a\n[00:02]b");
    EXPECT_FALSE(Lyrics::from(" \n\t\r\n ", "s"));
}

TEST(Lyrics, JsonForm) {
    Lyrics bare;
    bare.instrumental = true;
    bare.source = "LRCLIB";
    // Fields without a value are left out of the output, not written as null.
    EXPECT_EQ(lyricsToJson(bare).dump(), R"({"instrumental":true,"source":"LRCLIB"})");

    const Lyrics full = *Lyrics::from("[00:01]a\n[00:02.5]b\n[00:03]c", "x");
    EXPECT_EQ(lyricsFromJson(Json::parse(lyricsToJson(full).dump())), full);
    // Reading is more lenient than writing: null counts as absent, and an unknown field such as
    // "z" is ignored.
    EXPECT_EQ(lyricsFromJson(Json::parse(R"({"synced":null,"plain":null,"instrumental":false,"source":"s","z":1})")),
              (Lyrics{std::nullopt, std::nullopt, false, "s"}));
    // In order: no `instrumental`, a wrong type for it, no `source`, a number as the plain words,
    // and a line whose time is a string. Each must throw, not fall back to a default.
    for (const char* bad : {R"({"source":"s"})", R"({"instrumental":"no","source":"s"})",
                            R"({"instrumental":false})", R"({"instrumental":false,"source":"s","plain":3})",
                            R"({"instrumental":false,"source":"s","synced":[{"time":"1","text":"a"}]})"})
        EXPECT_THROW(lyricsFromJson(Json::parse(bad)), InfoJson::Error) << bad;
}

}  // namespace
}  // namespace quavel
