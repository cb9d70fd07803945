// UTF-8 stepping and writing, UTF-16 surrogates, character classes and the
// boundaries of user-perceived characters.

#include <gtest/gtest.h>

#include "Platform/Unicode.h"
#include "Platform/Utf8.h"

namespace quavel {
namespace {

TEST(Utf8, StepsOverCodePointsAndPastIllFormedBytes) {
    struct Case {
        std::string text;
        std::vector<int32_t> points;  // negative: an ill-formed sequence
    };
    const Case cases[] = {
        {"a\xC3\xB1", {'a', 0xF1}},
        {"\xF0\x9F\x8E\xB5", {0x1F3B5}},
        {"\xC3", {-1}},                     // cut short
        {"\xE2\x82x", {-1, 'x'}},           // a truncated sequence is one error, then the next byte
        {"\xED\xA0\x80", {-1, -1, -1}},     // an encoded surrogate
        {"\xFF" "b", {-1, 'b'}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> stepped;
        for (size_t i = 0; i < c.text.size();) {
            const int32_t p = nextCodePoint(c.text, i);
            stepped.push_back(p < 0 ? -1 : p);
        }
        EXPECT_EQ(stepped, c.points) << c.text;
    }
}

TEST(Utf8, WritesScalarValuesOnly) {
    std::string out;
    for (const int32_t c : {0x41, 0xF1, 0x20AC, 0x1F3B5, 0xD800, 0x110000, -1}) appendUtf8(out, c);
    EXPECT_EQ(out, "A\xC3\xB1\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    EXPECT_TRUE(Utf16::isLead(0xD83C));
    EXPECT_TRUE(Utf16::isTrail(0xDFB5));
    EXPECT_FALSE(Utf16::isTrail(0xD83C));
    EXPECT_EQ(Utf16::supplementary(0xD83C, 0xDFB5), 0x1F3B5);
}

TEST(Unicode, ClassesAndCharacterBoundaries) {
    EXPECT_TRUE(Unicode::isLetter(0xF1));
    EXPECT_TRUE(Unicode::isNumber(0x0663));  // Arabic-Indic three
    EXPECT_TRUE(Unicode::isMark(0x0301));
    EXPECT_TRUE(Unicode::isSpaceSeparator(0x00A0));
    EXPECT_FALSE(Unicode::isSpaceSeparator('\t'));
    EXPECT_TRUE(Unicode::isWhiteSpace('\t'));
    EXPECT_TRUE(Unicode::hasNumericValue(0x00BD));  // ½
    EXPECT_FALSE(Unicode::hasNumericValue('x'));
    EXPECT_TRUE(Unicode::joinsPrevious(0x0301));
    EXPECT_TRUE(Unicode::joinsPrevious(0x200D));
    EXPECT_FALSE(Unicode::joinsPrevious('a'));
    // "é" spelt with a combining accent is one character; so is a flag of two regional indicators.
    EXPECT_EQ(Unicode::characterEnds("e\xCC\x81x"), (std::vector<size_t>{3, 4}));
    EXPECT_EQ(Unicode::characterEnds("\xF0\x9F\x87\xAA\xF0\x9F\x87\xB8!"), (std::vector<size_t>{8, 9}));
    EXPECT_TRUE(Unicode::characterEnds("").empty());
}

}  // namespace
}  // namespace quavel
