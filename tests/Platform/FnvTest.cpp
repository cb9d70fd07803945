#include <gtest/gtest.h>

#include "Platform/Fnv.h"

using namespace quavel;

TEST(Fnv, KnownVectorsInBothCases) {
    struct Case {
        std::string input;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"", "cbf29ce484222325", "CBF29CE484222325"},
        {"a", "af63dc4c8601ec8c", "AF63DC4C8601EC8C"},
        {"foobar", "85944171f73967e8", "85944171F73967E8"},
        // Bytes above 0x7F are taken unsigned; the hash has 15 digits, no leading zero.
        {"\xc3\xb1", "ac1ff07b717f539", "AC1FF07B717F539"},
        {"k0", "8be0e07b562230e", "8BE0E07B562230E"},
        // An embedded NUL is hashed like any byte.
        {std::string("a\0b", 3), "e5d29919042666b2", "E5D29919042666B2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnv1a64Hex(c.input), c.lower);
        EXPECT_EQ(fnv1a64HexUpper(c.input), c.upper);
        EXPECT_EQ(fnv1a64(c.input), std::stoull(c.lower, nullptr, 16));
    }
}
