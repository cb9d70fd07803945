/*
 * Pins down percent-encoding byte by byte: which characters stay as they are, how a caller keeps
 * more of them, and that decoding undoes encoding but passes malformed escapes through.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/PercentEncoding.h"

namespace quavel {
namespace {

TEST(PercentEncoding, EncodesAllButUnreservedAndKept) {
    struct Case {
        std::string text, keep, encoded;
    };
    // The explicit length 3 carries the NUL inside the string, which a plain literal would end at.
    const Case cases[] = {
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"a b+c&d=e/f", "", "a%20b%2Bc%26d%3De%2Ff"},
        {"a b+c/d", "+/", "a%20b+c/d"},
        {std::string("x\0y", 3), "", "x%00y"},
        {std::string("x\0y", 3), std::string("\0", 1), "x%00y"},  // NUL is always escaped
        {"\xC3\xA9\xFF", "", "%C3%A9%FF"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.text, c.keep), c.encoded) << c.text;
}

TEST(PercentEncoding, DecodeReversesEncodeAndKeepsMalformedEscapes) {
    const std::string bytes("a \x01\xFF%/\0z", 8);
    EXPECT_EQ(percentDecode(percentEncode(bytes)), bytes);
    EXPECT_EQ(percentDecode("%41%4a%4A"), "AJJ");
    EXPECT_EQ(percentDecode("100%"), "100%");
    EXPECT_EQ(percentDecode("%4"), "%4");
    // Decoding resumes right after a bad escape, so the valid %41 still becomes A.
    EXPECT_EQ(percentDecode("%zz%41"), "%zzA");
    // A plus sign stays a plus and is not read as a space.
    EXPECT_EQ(percentDecode("a+b"), "a+b");
}

}  // namespace
}  // namespace quavel
