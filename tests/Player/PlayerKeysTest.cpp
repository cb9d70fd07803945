/*
 * Sends one set of playback settings through PlayerKeys in both directions it serves: saved to a
 * Settings store and read back, then copied into a CoreConfig. The copy is made from what was
 * read, not from the original values, so a field lost on the way to the store also fails further
 * down.
 */
#include <gtest/gtest.h>

#include "Player/PlayerKeys.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Every field of the table, set away from its default, survives saving and
// reading, and those the engine uses reach its configuration.
TEST(PlayerKeys, TableSavesReadsAndCopiesEveryField) {
    Settings settings(test::makeTempDir("pk") + "/settings.json");
    PlaybackSettings values;
    // A field left at its default could pass even if its key were never written, because reading a
    // missing key gives the default. Give a new field a differing value here too.
    values.deviceUID = "hw:CARD=DAC";
    values.exclusive = true;
    values.autoRate = false;
    values.dsdMode = DSDOutputMode::dop;
    values.dsdGainDB = 6;
    values.crossfadeSeconds = 3;
    values.crossfadeSkipSameAlbum = false;
    values.replayGain = ReplayGainMode::album;
    values.replayGainPreampDB = -2;
    values.volumeMode = VolumeMode::fixed;
    values.cacheMode = LocalCacheMode::never;

    PlayerKeys::save(settings, values);
    // The round trip alone would still pass if a key were renamed on both sides. These lines pin
    // the stored names and forms, with enums kept as words and numbers as numbers.
    EXPECT_EQ(settings.string("dsdMode"), "dop");
    EXPECT_EQ(settings.number("crossfade"), 3.0);
    EXPECT_EQ(settings.boolean("xfSkipAlbum"), false);
    EXPECT_EQ(settings.number("rgPreamp"), -2.0);

    const PlaybackSettings read = PlayerKeys::read(settings);
    EXPECT_EQ(read.deviceUID, values.deviceUID);
    EXPECT_EQ(read.exclusive, values.exclusive);
    EXPECT_EQ(read.autoRate, values.autoRate);
    EXPECT_EQ(read.dsdMode, values.dsdMode);
    EXPECT_EQ(read.dsdGainDB, values.dsdGainDB);
    EXPECT_EQ(read.crossfadeSeconds, values.crossfadeSeconds);
    EXPECT_EQ(read.crossfadeSkipSameAlbum, values.crossfadeSkipSameAlbum);
    EXPECT_EQ(read.replayGain, values.replayGain);
    EXPECT_EQ(read.replayGainPreampDB, values.replayGainPreampDB);
    EXPECT_EQ(read.volumeMode, values.volumeMode);
    EXPECT_EQ(read.cacheMode, values.cacheMode);

    CoreConfig config;
    // The device, volume mode and cache mode are not looked for in the config; the engine has
    // chooseDevice, setVolume and setCacheMode for them.
    PlayerKeys::copyInto(config, read);
    EXPECT_TRUE(config.exclusive);
    EXPECT_FALSE(config.autoRate);
    EXPECT_EQ(config.dsdMode, DSDOutputMode::dop);
    EXPECT_EQ(config.dsdGainDB, 6);
    EXPECT_EQ(config.crossfadeSeconds, 3);
    EXPECT_FALSE(config.crossfadeSkipSameAlbum);
    EXPECT_EQ(config.replayGain, ReplayGainMode::album);
    EXPECT_EQ(config.replayGainPreampDB, -2);
}

}  // namespace
}  // namespace quavel
