/*
 * Checks the textual form of identifiers, which parse from either case and print in upper case,
 * the shape of random ones, and how JSON decoding reports a value that isn't one.
 */
#include <gtest/gtest.h>

#include <set>

#include "Records/RecordJson.h"
#include "Records/Uuid.h"

namespace quavel {
namespace {

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    auto u = Uuid::parse("0f6a3b0e-2c1d-4e5f-8a9b-0c1d2e3f4a5b");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->text(), "0F6A3B0E-2C1D-4E5F-8A9B-0C1D2E3F4A5B");
    // Parsing the printed text must give back an equal value, so text() can be stored and read
    // again without loss.
    EXPECT_EQ(Uuid::parse(u->text()), u);
}

TEST(Uuid, RejectsAnythingButTheHyphenatedForm) {
    for (const char* bad : {"", "0F6A3B0E2C1D4E5F8A9B0C1D2E3F4A5B", "0F6A3B0E-2C1D-4E5F-8A9B-0C1D2E3F4A5",
                            "0F6A3B0E-2C1D-4E5F-8A9B-0C1D2E3F4A5BB", "0F6A3B0E-2C1D-4E5F-8A9B_0C1D2E3F4A5B",
                            "0F6A3B0G-2C1D-4E5F-8A9B-0C1D2E3F4A5B", "0F6A3B0E-2C1D-4E5F-8A9B-0C1D2E3F4A5 ",
                            "{F6A3B0E-2C1D-4E5F-8A9B-0C1D2E3F4A5}", "0F6A3B0E--C1D-4E5F-8A9B-0C1D2E3F4A5B"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, RandomIdentifiersAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        Uuid u = Uuid::random();
        // Counting from 0 with hyphens included, index 14 opens the third group and holds the
        // version digit; index 19 opens the fourth, where the variant bits 10xx allow only 8, 9, A
        // or B.
        EXPECT_EQ(u.text()[14], '4');
        EXPECT_NE(std::string("89AB").find(u.text()[19]), std::string::npos);
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_TRUE(Uuid().isNil());
}

TEST(Uuid, JsonRejectsNonStrings) {
    EXPECT_THROW(nlohmann::json(5).get<Uuid>(), RecordDecodeError);
    EXPECT_THROW(nlohmann::json("5").get<Uuid>(), RecordDecodeError);
}

}  // namespace
}  // namespace quavel
