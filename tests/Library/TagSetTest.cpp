// The tag vocabulary: which key fills which field, which value wins, and how
// numbers and gains are read.

#include <gtest/gtest.h>

#include "Library/TagSet.h"

using quavel::TagSet;

namespace {

// Applies the pairs in the order written and keeps repeated keys, which the tests of first and
// last values depend on.
TagSet applied(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    TagSet tags;
    for (const auto& [k, v] : pairs) tags.apply(k, v);
    return tags;
}

}  // namespace

TEST(TagSet, KeysMatchAfterUnicodeUpperCasing) {
    EXPECT_EQ(applied({{"title", "a"}}).title, "a");
    EXPECT_EQ(applied({{"Title", "a"}}).title, "a");
    // The escape ends after B1 because "t" is not a hex digit. A following letter from a to f
    // would be read as part of it.
    EXPECT_EQ(applied({{"t\xC4\xB1tle", "a"}}).title, "a");  // dotless i upper-cases to I
    EXPECT_EQ(applied({{" TITLE", "a"}}).title, "");          // keys are not trimmed
    EXPECT_EQ(applied({{"album artist", "x"}}).albumArtist, "x");
    EXPECT_EQ(applied({{"ALBUM_ARTIST", "x"}}).albumArtist, "x");
    EXPECT_EQ(applied({{"albumartist", "x"}}).albumArtist, "x");
    // An empty key and a key outside the title's names must leave the title untouched.
    EXPECT_EQ(applied({{"", "x"}, {"COMMENT", "y"}}).title, "");
}

TEST(TagSet, FirstUsableValueWinsForTextsAndNumbers) {
    // "0" and "'99" both read as 0, which counts as no value, so the next one fills the field:
    // track 5, then year 1999 from "1999/2000". Once a field is filled, later values such as "6"
    // are ignored.
    const TagSet t = applied({{"ARTIST", "one"}, {"ARTIST", "two"}, {"TRACKNUMBER", "0"}, {"TRACKNUMBER", "5"},
                              {"TRACKNUMBER", "6"}, {"DATE", "'99"}, {"DATE", "1999/2000"}, {"DISC", "1/2"}});
    EXPECT_EQ(t.artist, "one");
    EXPECT_EQ(t.track, 5);
    EXPECT_EQ(t.year, 1999);
    EXPECT_EQ(t.disc, 1);
}

TEST(TagSet, ValuesAreTrimmedAndBlankValuesIgnored) {
    // The bytes E3 80 80 are U+3000, the ideographic space, so trimming has to go beyond ASCII. A
    // blank cover value must not set hasPicture.
    const TagSet t = applied({{"TITLE", " \n\t"}, {"TITLE", "\xE3\x80\x80 Song \n"}, {"COVERART", "  \n"}});
    EXPECT_EQ(t.title, "Song");
    EXPECT_FALSE(t.hasPicture);
    EXPECT_TRUE(applied({{"METADATA_BLOCK_PICTURE", "x"}}).hasPicture);
}

TEST(TagSet, LongTextValuesAreCutAtACharacterBoundary) {
    constexpr size_t max = TagSet::kMaxTextBytes;
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    };
    // The limit counts bytes, but a character is kept whole or dropped. The two-byte letter
    // starting at max - 1 would end one byte too far, so it goes; the four-byte one starting at
    // max - 4 just fits. In the last case the cut leaves two spaces at the end, so trimming must
    // also follow the cut.
    const Case cases[] = {
        {"a megabyte", std::string(1 << 20, 'a'), std::string(max, 'a')},
        {"exactly the limit", std::string(max, 'b'), std::string(max, 'b')},
        {"a two-byte letter across the limit", std::string(max - 1, 'c') + "\xC3\xB1zz", std::string(max - 1, 'c')},
        {"a four-byte one ending at it", std::string(max - 4, 'd') + "\xF0\x9F\x8E\xB5!", std::string(max - 4, 'd') + "\xF0\x9F\x8E\xB5"},
        {"space before the cut is trimmed", std::string(max - 2, 'e') + "  tail", std::string(max - 2, 'e')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applied({{"ARTIST", c.value}}).artist, c.expected) << c.name;
        EXPECT_EQ(applied({{"TITLE", c.value}}).title, c.expected) << c.name;
    }
}

TEST(TagSet, GainsTakeTheLastValue) {
    // Unlike texts, a later gain replaces an earlier one even when it cannot be used: "-8.21 dB"
    // then "loud" leaves no gain. The accepted range is -60 to +24 with both ends included, and a
    // decimal comma reads as a point.
    struct Case {
        std::vector<std::string> values;
        std::optional<double> gain;
    };
    const std::vector<Case> cases = {
        {{"-7.03 dB"}, -7.03},
        {{"+1,5 dB"}, 1.5},
        {{"-3,20 dB"}, -3.2},
        {{"-6.5 DB"}, -6.5},
        {{"-6.5db"}, -6.5},
        {{"-6.5 dB (estimated)"}, std::nullopt},
        {{"-8.21 dB", "loud"}, std::nullopt},
        {{"loud", "-1 dB"}, -1.0},
        {{"nan"}, std::nullopt},
        {{"inf dB"}, std::nullopt},
        {{"\n-2"}, -2.0},  // the value itself is trimmed first
        {{"+300 dB"}, std::nullopt},
        {{"1e300"}, std::nullopt},
        {{"-60.01 dB"}, std::nullopt},
        {{"-60 dB"}, -60.0},
        {{"+24 dB"}, 24.0},
        {{"-3 dB", "+24.5 dB"}, std::nullopt},
    };
    for (const auto& c : cases) {
        TagSet t;
        for (const auto& v : c.values) t.apply("replaygain_track_gain", v);
        // The comparison is exact, so parsing must give the very double of the literal, also for
        // "-3,20 dB".
        EXPECT_EQ(t.rgTrack, c.gain) << c.values.back();
    }
    EXPECT_EQ(TagSet::parseGain("\n-2"), std::nullopt);  // white space at the start does not parse
}

TEST(TagSet, LeadingInt) {
    // Reads the ASCII digits at the start and gives 0 where there are none. A digit run followed
    // by a fraction character is refused whole, so "1½" gives 0 and not 1. One past INT64_MAX also
    // gives 0 rather than a clamped value.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"2003-05-01", 2003}, {"07", 7},       {"A1", 0},  {"\xC2\xBD", 0},  // vulgar fraction one half
        {"1\xC2\xBD", 0},     {"\xD9\xA3", 0},  // Arabic-Indic three
        {"", 0},              {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0},
        {"03 Intro", 3},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(TagSet::leadingInt(text), value) << text;
}

TEST(TagSet, NumbersOutside32BitsReadAsMissing) {
    // 2147483648 is one past the largest signed 32-bit value. A number out of range does not take
    // the field, so the later "4" still can.
    const TagSet t = applied({{"TRACKNUMBER", "20240501123456"}, {"TRACKNUMBER", "4"}, {"DATE", "2147483648"}});
    EXPECT_EQ(t.track, 4);
    EXPECT_EQ(t.year, 0);
    EXPECT_EQ(TagSet::tagNumber("2147483647"), 2147483647);
    TagSet c;
    // The setter applies the same limit: 2^32 is refused and the track stays 0, meaning unset, so
    // 5 is taken and 6 comes too late.
    c.setTrackIfUnset(int64_t(1) << 32);
    EXPECT_EQ(c.track, 0);
    c.setTrackIfUnset(5);
    c.setTrackIfUnset(6);
    EXPECT_EQ(c.track, 5);
}
