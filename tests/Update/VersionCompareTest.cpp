/*
 * Checks which of two version strings ranks higher, and whether an offered update is newer than
 * the running system and fits it. Both tests run a table in which a failing row prints its inputs
 * and the remaining rows still run. The second test then reuses one UpdateInfo, changing its
 * requirements step by step.
 */
#include <gtest/gtest.h>

#include "Update/UpdateInfo.h"
#include "Update/VersionCompare.h"

using namespace quavel;

TEST(VersionCompare, OrdersDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.0", "1", 0},       {"1.0.0", "1", 0},  {"1.10", "1.9", 1}, {"1.2", "1.10", -1},
        {"1..2", "1.2", 0},    {".1.", "1", 0},    {"1.2b", "1.0", 0}, {"2.0.3", "2.0.4", -1},
        {"99999999999999999999", "0", 0},          {"", "0", 0},       {"-1", "0", -1},
        {"+3", "3", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result: 1.10 against 1.9 gives 1, the reverse -1.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(VersionCompare, NewerAndSystemRules) {
    RunningSystem sys{"2.0.3", 38, "x86_64", "2.36"};
    UpdateInfo info;
    info.architecture = "x86_64";
    struct Case {
        const char* version;
        int64_t build;
        bool newer;
    } cases[] = {{"2.0.4", 1, true}, {"2.0.3", 39, true}, {"2.0.3", 38, false},
                 {"2.0.2", 999, false}, {"2.0.3.0", 39, true}};
    for (const auto& c : cases) {
        info.version = c.version;
        info.build = c.build;
        EXPECT_EQ(isNewer(info, sys), c.newer) << c.version << "#" << c.build;
    }
    EXPECT_TRUE(systemOK(info, sys));
    info.minimumGlibc = "2.36";
    EXPECT_TRUE(systemOK(info, sys));
    info.minimumGlibc = "2.37";
    EXPECT_FALSE(systemOK(info, sys));
    // With the glibc limit gone, only the architecture can cause the next refusal.
    info.minimumGlibc.reset();
    info.architecture = "aarch64";
    EXPECT_FALSE(systemOK(info, sys));
}
