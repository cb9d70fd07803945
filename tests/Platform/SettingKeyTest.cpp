/*
 * Exercises typed keys against a Settings store: reading with a default, writing, updating and
 * removing, then checking through the store's own accessors that both sides see the same entry.
 * Each test builds its own store on a path in a temporary folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/SettingKey.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

TEST(SettingKey, ReadsItsTypeElseTheDefaultAndWrites) {
    Settings settings(test::makeTempDir("key") + "/settings.json");
    const SettingKey<bool> flag{"flag", true};
    const SettingKey<double> gain{"gain", -1.5};
    const SettingKey<std::string> name{"name", "x"};

    EXPECT_TRUE(flag.read(settings));
    // read() covers a missing entry with the default, while stored() reports it as missing, so
    // reading has not written the default.
    EXPECT_FALSE(flag.stored(settings).has_value());
    settings.set("flag", "false");  // a string is not a Boolean
    settings.set("gain", true);
    settings.set("name", 3);
    EXPECT_TRUE(flag.read(settings));
    EXPECT_EQ(gain.read(settings), -1.5);
    EXPECT_EQ(name.read(settings), "x");

    flag.write(settings, false);
    gain.write(settings, 2);
    name.write(settings, "y");
    EXPECT_EQ(settings.boolean("flag"), false);
    EXPECT_EQ(settings.number("gain"), 2.0);
    EXPECT_EQ(settings.string("name"), "y");
    EXPECT_EQ(flag.stored(settings), false);
    EXPECT_TRUE(flag.is("flag"));
    EXPECT_FALSE(flag.is("flags"));
}

TEST(SettingKey, JsonKeysKeepAnyShapeAndRemoveAndUpdateTheStoredValue) {
    Settings settings(test::makeTempDir("key") + "/settings.json");
    const SettingKey<Json> frame{"frame", Json()};
    EXPECT_TRUE(frame.read(settings).is_null());

    frame.write(settings, Json::array({1, 2}));
    // The callback receives the stored [1, 2], appends 3 and returns the whole value that replaces
    // it; value_or would start from an empty array if nothing were stored.
    frame.update(settings, [](const std::optional<Json>& stored) {
        Json next = stored.value_or(Json::array());
        next.push_back(3);
        return next;
    });
    EXPECT_EQ(settings.value("frame"), Json::array({1, 2, 3}));

    frame.remove(settings);
    EXPECT_FALSE(settings.value("frame").has_value());
    EXPECT_FALSE(frame.stored(settings).has_value());
}

}  // namespace
}  // namespace quavel
