/*
 * Checks a list of string keys that is held in memory and saved as a JSON array. A toggle changes
 * the list at once, while flush() has to come before the file is compared. Files that do not hold
 * an array of strings leave the list empty and are moved aside, so that the next save cannot
 * destroy them.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Stores/ListenLater.h"
#include "StoreFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::movedAside;
using test::readBytes;
using test::readJson;
using test::writeBytes;
using Keys = std::vector<std::string>;

struct ListenLaterTest : ::testing::Test {
    std::string dir = test::makeTempDir("later");
    std::string file = dir + "/listen-later.json";
};

TEST_F(ListenLaterTest, TogglePutsInFrontOrRemovesAndSavesEveryChange) {
    ListenLater list(file);
    QSignalSpy spy(&list, &ListenLater::keysChanged);
    const std::string a = "ana\x1fsol", b = "bea\x1fmar";
    list.toggle(a);
    list.toggle(b);
    EXPECT_EQ(list.keys(), (Keys{b, a}));
    list.flush();
    EXPECT_EQ(readJson(file), nlohmann::json(Keys{b, a}));
    EXPECT_NE(readBytes(file).find("\\u001f"), std::string::npos);  // the separator is escaped
    list.toggle(a);
    EXPECT_EQ(list.keys(), (Keys{b}));
    EXPECT_TRUE(list.contains(b));
    EXPECT_FALSE(list.contains(a));
    list.flush();
    EXPECT_EQ(readJson(file), nlohmann::json(Keys{b}));
    // Three toggles give three signals; the two flushes add none.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(ListenLater(file).keys(), (Keys{b}));
}

TEST_F(ListenLaterTest, DuplicatesInTheFileLoadAndOneToggleRemovesTheFirst) {
    writeBytes(file, R"(["x","y","x"])");
    ListenLater list(file);
    EXPECT_EQ(list.keys(), (Keys{"x", "y", "x"}));
    // Only one match is erased, so a key listed twice is still in the list after this.
    list.toggle("x");
    EXPECT_EQ(list.keys(), (Keys{"y", "x"}));
}

TEST_F(ListenLaterTest, MissingAndBadFiles) {
    EXPECT_TRUE(ListenLater(file).keys().empty());
    EXPECT_TRUE(movedAside(file).empty());

    const test::BadFile cases[] = {
        {"empty", ""},
        {"an object", R"({"x":1})"},
        {"truncated", R"(["x","y)"},
        {"a number in the array", R"(["x",2])"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        const std::string path = test::makeTempDir("bad") + "/listen-later.json";
        writeBytes(path, bad.bytes);
        ListenLater list(path);
        EXPECT_TRUE(list.keys().empty());
        ASSERT_EQ(movedAside(path).size(), 1u);
        list.toggle("z");
        list.flush();
        EXPECT_EQ(readJson(path), nlohmann::json(Keys{"z"}));
        EXPECT_EQ(readBytes(movedAside(path).at(0)), bad.bytes);
    }
}

TEST_F(ListenLaterTest, QuickSuccessiveSavesEndWithTheLastList) {
    ListenLater list(file);
    // The keys repeat every 7 steps, so toggles both add and remove: albums 0 to 3 are toggled 29
    // times and stay, 4 to 6 are toggled 28 times and go.
    for (int i = 0; i < 200; ++i) list.toggle("album " + std::to_string(i % 7));
    list.flush();
    EXPECT_EQ(readJson(file), nlohmann::json(list.keys()));
    // Saves may be merged, so the number of writes is only bounded; what counts is that the last
    // one holds the final list.
    EXPECT_LE(list.writer().writes(), 200u);
    EXPECT_GE(list.writer().writes(), 1u);
}

}  // namespace
}  // namespace quavel
