#include <gtest/gtest.h>

#include "Records/EnumSettingKey.h"
#include "Records/PlayerValues.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// An enumeration is stored as its raw text; nothing stored, another type or
// a text that names no case (case counts) reads as the key's default.
TEST(EnumSettingKey, StoresTheRawTextAndReadsAnythingElseAsTheDefault) {
    Settings settings(test::makeTempDir("enumkey") + "/settings.json");
    const SettingKey<VolumeMode> mode{"volumeMode", VolumeMode::device};
    EXPECT_EQ(mode.read(settings), VolumeMode::device);

    mode.write(settings, VolumeMode::fixed);
    EXPECT_EQ(settings.string("volumeMode"), "fixed");
    EXPECT_EQ(mode.read(settings), VolumeMode::fixed);

    for (const Json& stored : {Json("Digital"), Json("loud"), Json(2), Json(true)}) {
        settings.set("volumeMode", stored);
        EXPECT_EQ(mode.read(settings), VolumeMode::device) << stored.dump();
        EXPECT_FALSE(mode.stored(settings).has_value()) << stored.dump();
    }
}

}  // namespace
}  // namespace quavel
