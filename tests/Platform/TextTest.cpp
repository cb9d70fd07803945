/*
 * Exercises the Unicode text helpers: folding, normal forms, locale-aware comparison and regular
 * expressions. Most tests run a table of inputs with expected results and print the input or
 * pattern on failure. The same word in composed and combining-mark spelling recurs through the
 * tables, because the two look alike but differ in bytes.
 */
#include <gtest/gtest.h>

#include "Platform/IcuError.h"
#include "Platform/Text.h"

using namespace quavel;

namespace {
// "Ñandú" spelled with combining marks.
const std::string kNanduNfd = "N\xcc\x83" "andu\xcc\x81";
}  // namespace

TEST(Text, FoldRemovesCaseAndDiacriticsWhateverTheNormalForm) {
    struct Case {
        std::string input;
        std::string folded;
    };
    // Folding can change the number of letters, as ß becomes ss, so positions in the folded text
    // do not map directly onto the input.
    const Case cases[] = {
        {"Ñandú", "nandu"},
        {kNanduNfd, "nandu"},
        {"ÉCOLE Élève", "ecole eleve"},
        {"Ångström", "angstrom"},
        {"Straße", "strasse"},
        {"İstanbul", "istanbul"},
        {"Øre", "øre"},  // a letter of its own, not a letter with a mark
        {"Dvořák", "dvorak"},
        {"日本語", "日本語"},
        {"", ""},
        {"a\xff" "b", "a\xef\xbf\xbd" "b"},  // invalid UTF-8 reads as U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(Text::fold(c.input), c.folded) << c.input;
    EXPECT_EQ(Text::foldCase("Ñandú"), "ñandú");
    // foldCase keeps the accents, unlike fold, and gives the composed form even for decomposed
    // input.
    EXPECT_EQ(Text::foldCase(kNanduNfd), "ñandú");
    EXPECT_EQ(Text::lower("ÑANDÚ"), "ñandú");
}

TEST(Text, NormalFormsAndCanonicalEquivalence) {
    EXPECT_EQ(Text::nfc(kNanduNfd), "Ñandú");
    EXPECT_EQ(Text::nfd("Ñandú"), kNanduNfd);
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Ñandú", kNanduNfd, true},
        {"\xe2\x84\xab", "\xc3\x85", true},  // ANGSTROM SIGN is canonically Å
        {"\xef\xac\x81", "fi", false},      // the ligature is only compatibility-equal
        {"é", "e", false},
        {"Ñandú", "ñandú", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::canonicallyEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Text, LocalizedCompareFollowsTheLocale) {
    // plain and ignoringCase are the expected signs of the two comparisons: -1 when a sorts first,
    // 0 when they are equal, 1 when b sorts first. For example, "item 2" gives 1 against "item 10"
    // because the digit 2 sorts after 1.
    struct Case {
        std::string a, b, locale;
        int plain, ignoringCase;
    };
    const Case cases[] = {
        {"ñu", "nz", "es", 1, 1},     // ñ is a letter after n in Spanish
        {"ñu", "oa", "es", -1, -1},
        {"ä", "z", "de", -1, -1},     // German: ä sorts with a
        {"ä", "z", "sv", 1, 1},       // Swedish: ä after z
        {"abc", "ABC", "es", -1, 0},  // case counts only when asked
        {"abc", "ábc", "es", -1, -1}, // accents count even ignoring case
        {"Ñandú", kNanduNfd, "es", 0, 0},
        {"item 2", "item 10", "es", 1, 1},  // no numeric ordering
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::localizedCompare(c.a, c.b, c.locale), c.plain) << c.a << " " << c.b << " " << c.locale;
        EXPECT_EQ(Text::localizedCaseInsensitiveCompare(c.a, c.b, c.locale), c.ignoringCase)
            << c.a << " " << c.b << " " << c.locale;
    }
    EXPECT_EQ(Text::localizedCompare("a", "b"), -1);  // the default locale works too
    // The C locale (the test programs' own) still ignores case and sorts letters alphabetically.
    EXPECT_EQ(Text::localizedCaseInsensitiveCompare("los ríos", "Los Ríos", "en_US_POSIX"), 0);
    EXPECT_EQ(Text::localizedCaseInsensitiveCompare("beta", "Los", "en_US_POSIX"), -1);
}

TEST(Text, RegexMatchesWithByteOffsetsAndGroups) {
    const std::string text = "Ñandú 12, Émile 345";
    Text::Regex words("(\\p{L}+) (\\d+)");
    const auto all = words.allMatches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].group(text), "Ñandú 12");
    EXPECT_EQ(all[0].begin(), 0u);
    // Ñ and ú take two bytes each, so "Ñandú" is 7 bytes; the space and "12" bring the end to 10.
    EXPECT_EQ(all[0].end(), 10u);  // bytes, not characters (8)
    EXPECT_EQ(all[1].group(text, 1), "Émile");
    EXPECT_EQ(all[1].group(text, 2), "345");
    // The groups are swapped, the escaped dollar is written literally, and the ", " between the
    // two matches is copied through unchanged.
    EXPECT_EQ(words.replaceAll(text, "$2=$1 \\$"), "12=Ñandú $, 345=Émile $");

    struct Case {
        const char* pattern;
        unsigned flags;
        std::string input;
        bool contains, full;
    };
    // contains looks for a match anywhere, while full needs the match to span the whole input.
    // With Multiline, "^b$" finds the middle line of "a\nb\nc" but does not cover the rest.
    const Case cases[] = {
        {"ñandú", 0, "ÑANDÚ", false, false},
        {"ñandú", Text::Regex::CaseInsensitive, "ÑANDÚ", true, true},
        {"^b$", 0, "a\nb\nc", false, false},
        {"^b$", Text::Regex::Multiline, "a\nb\nc", true, false},
        {"a.c", 0, "a\nc", false, false},
        {"a.c", Text::Regex::DotAll, "a\nc", true, true},
        {"x*", 0, "", true, true},
    };
    for (const auto& c : cases) {
        const Text::Regex re(c.pattern, c.flags);
        EXPECT_EQ(re.contains(c.input), c.contains) << c.pattern;
        EXPECT_EQ(re.fullMatch(c.input), c.full) << c.pattern;
    }

    const auto optional = Text::Regex("a(b)?c").firstMatch("xac");
    ASSERT_TRUE(optional);
    // A group that took no part keeps its index, and its text reads as empty. Only the matched
    // flag tells it apart from a group that matched an empty string.
    EXPECT_FALSE(optional->groups[1].matched);
    EXPECT_EQ(optional->group("xac", 1), "");
    EXPECT_EQ(Text::Regex("z").firstMatch("abc"), std::nullopt);
}

// A bad pattern is reported in two ways: make() returns an empty result and fills the error text,
// while the constructor throws IcuError.
TEST(Text, InvalidRegexIsAnErrorNamingTheCall) {
    std::string error;
    EXPECT_FALSE(Text::Regex::make("(unclosed", 0, &error));
    // Only the prefix of the ICU error name is checked, so the test does not depend on which regex
    // error is reported.
    EXPECT_NE(error.find("RegexPattern::compile: U_REGEX_"), std::string::npos) << error;
    EXPECT_THROW(Text::Regex("[z-a]"), IcuError);
}
