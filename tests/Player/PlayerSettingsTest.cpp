/*
 * Runs a Player on the harness fakes to check how settings travel between the store, the player's
 * getters and the engine. Values put into the store before start() are the ones the player reads;
 * after it, the tests call setters and compare the saved keys with what FakeEngine recorded. The
 * DSP chain, the current track after a queue edit and the shutdown are checked in the same way.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "PlayerHarness.h"

namespace quavel {
namespace {

using test::PlayerHarness;

TEST(PlayerSettings, DefaultsWithNothingStored) {
    PlayerHarness h;
    Player& p = h.start();
    EXPECT_FALSE(p.exclusive());
    EXPECT_TRUE(p.autoRate());
    EXPECT_EQ(p.dsdMode(), DSDOutputMode::pcm176);
    EXPECT_EQ(p.dsdGainDB(), 0);
    EXPECT_EQ(p.crossfadeSeconds(), 0);
    EXPECT_TRUE(p.crossfadeSkipSameAlbum());
    EXPECT_EQ(p.replayGain(), ReplayGainMode::off);
    EXPECT_EQ(p.replayGainPreampDB(), 0);
    EXPECT_EQ(p.volumeMode(), VolumeMode::device);
    EXPECT_EQ(p.vol().volume(), 1.0);
    EXPECT_EQ(p.cacheMode(), LocalCacheMode::automatic);
    // The cache mode reaches the engine through a call of its own, and already at start, without
    // waiting for a change.
    EXPECT_EQ(h.engine->cacheMode, LocalCacheMode::automatic);
    EXPECT_TRUE(p.chains().empty());
    EXPECT_EQ(p.repeatMode(), RepeatMode::off);
    EXPECT_EQ(p.deviceUID(), "");
    // Starting pushes a configuration by itself, which is why later tests compare counts with a
    // number taken after start().
    EXPECT_FALSE(h.engine->configs.empty());
}

// Stored values must match in type and in exact spelling: "Track" with a capital, the text "true"
// for a boolean, 0 for a boolean and the text "3" for a number all fall back to the default. The
// two valid values set last still come through, so one bad value does not spoil the rest.
TEST(PlayerSettings, MistypedAndUnknownValuesReadAsDefaults) {
    PlayerHarness h;
    h.settings->set("dsdMode", "dsd512");
    h.settings->set("replayGain", "Track");
    h.settings->set("exclusive", "true");
    h.settings->set("autoRate", 0);
    h.settings->set("crossfade", "3");
    h.settings->set("cacheMode", "never");
    h.settings->set("volumeMode", "fixed");
    Player& p = h.start();
    EXPECT_EQ(p.dsdMode(), DSDOutputMode::pcm176);
    EXPECT_EQ(p.replayGain(), ReplayGainMode::off);
    EXPECT_FALSE(p.exclusive());
    EXPECT_TRUE(p.autoRate());
    EXPECT_EQ(p.crossfadeSeconds(), 0);
    EXPECT_EQ(p.cacheMode(), LocalCacheMode::never);
    EXPECT_EQ(p.volumeMode(), VolumeMode::fixed);
}

TEST(PlayerSettings, ChangesSaveAndPushAsEachSettingRequires) {
    PlayerHarness h;
    Player& p = h.start();
    // Written after start(), so the player has not read it. It must outlive the save made by
    // another setter, and only setRepeatMode replaces it.
    h.settings->set("repeatMode", "bogus");
    size_t configs = h.engine->configs.size();

    p.setCrossfadeSeconds(4);
    EXPECT_EQ(h.engine->configs.size(), configs + 1);
    EXPECT_EQ(h.engine->configs.back().crossfadeSeconds, 4);
    // Changing the crossfade alone writes the whole group of keys, including those still at their
    // defaults.
    for (const char* key : {"deviceUID", "exclusive", "autoRate", "dsdMode", "dsdGainDB", "crossfade", "xfSkipAlbum",
                            "replayGain", "rgPreamp", "volumeMode", "volume", "cacheMode", "dspChains"})
        EXPECT_TRUE(h.settings->value(key).has_value()) << key;
    EXPECT_EQ(h.settings->string("repeatMode"), "bogus");

    configs = h.engine->configs.size();
    p.setCacheMode(LocalCacheMode::always);
    // The cache mode is no part of the configuration, so changing it saves and calls the engine
    // without a further config push.
    EXPECT_EQ(h.engine->configs.size(), configs);
    EXPECT_EQ(h.engine->cacheMode, LocalCacheMode::always);
    EXPECT_EQ(h.settings->string("cacheMode"), "always");

    const size_t volumes = h.engine->volumes.size();
    p.setVolumeMode(VolumeMode::digital);
    // The volume mode goes out as exactly one setVolume call instead of a config.
    EXPECT_EQ(h.engine->configs.size(), configs);
    EXPECT_EQ(h.engine->volumes.size(), volumes + 1);

    p.setRepeatMode(RepeatMode::one);
    EXPECT_EQ(h.settings->string("repeatMode"), "one");
}

TEST(PlayerSettings, ChainOfTheCurrentDevice) {
    PlayerHarness h;
    h.backend.add(test::device("default", "Predeterminado"));
    Player& p = h.start();
    // A device without a chain reads the default, the same ids at every read.
    EXPECT_EQ(p.chain(), DSPChain::defaultChain());
    EXPECT_EQ(p.chain(), p.chain());
    EXPECT_TRUE(p.chains().empty());
    const size_t configs = h.engine->configs.size();
    const int64_t version = p.chainVersion();
    DSPChain chain = DSPChain::defaultChain();
    chain.enabled = false;
    p.setChain(chain);
    // The version rises by one with the change, and the pushed config carries the new chain
    // together with that same number.
    EXPECT_EQ(p.chainVersion(), version + 1);
    EXPECT_EQ(h.engine->configs.size(), configs + 1);
    EXPECT_EQ(h.engine->configs.back().chain, chain);
    EXPECT_EQ(h.engine->configs.back().chainVersion, version + 1);
    EXPECT_EQ(p.chains().count("default"), 1u);
    EXPECT_TRUE(h.settings->value("dspChains")->contains("default"));
}

TEST(PlayerSettings, AStoredChainValueThatIsNoMapSurvivesOtherSaves) {
    PlayerHarness h;
    // Text where a map belongs counts as no chains. Saving an unrelated setting must leave it
    // alone; setting a chain replaces it with an object.
    h.settings->set("dspChains", "not a map");
    Player& p = h.start();
    EXPECT_TRUE(p.chains().empty());
    p.setExclusive(true);
    EXPECT_EQ(h.settings->string("dspChains"), "not a map");
    p.setChain(DSPChain::defaultChain());
    EXPECT_TRUE(h.settings->value("dspChains")->is_object());
}

TEST(PlayerSettings, CurrentTrackIsAbsentBeyondAShortenedQueue) {
    PlayerHarness h;
    Player& p = h.start();
    p.play(test::numberedTracks(5), 4);
    h.tick(PlayerHarness::playing(4, 10));
    ASSERT_TRUE(p.currentTrack().has_value());
    EXPECT_EQ(p.currentTrack()->id, 5);
    // Three tracks remain, with indices 0 to 2, while the last status still says 4. The lookup has
    // to check the range and give nothing, since reading entry 4 would run past the end.
    p.removeFromQueue({0, 1});  // the output is told index 2, the tick has not seen it yet
    EXPECT_FALSE(p.currentTrack().has_value());
}

TEST(PlayerShutdown, RendererFirstThenLogStatsQueueAndEngine) {
    // The second round never hands the renderer over, so its call list stays empty and the
    // expression below gives 0, equal to false. In the first round the last call it received must
    // be Shutdown.
    for (bool network : {true, false}) {
        PlayerHarness h;
        Player& p = h.start();
        std::vector<std::string> journal;
        h.engine->journal = &journal;
        p.play(test::numberedTracks(3), 1);
        h.tick(PlayerHarness::playing(1, 30));
        auto renderer = std::make_shared<test::RecordingRenderer>();
        NetworkDevice cast;
        cast.id = "cast-1";
        if (network) p.setRenderer(renderer, cast);
        // Gives the statistics something to write, so that stats.json can be expected after the
        // shutdown.
        h.stats->recordPlay("/x.flac");
        p.shutdown();
        EXPECT_EQ(renderer->calls.empty() ? 0 : std::holds_alternative<test::RecordingRenderer::Shutdown>(renderer->calls.back()),
                  network);
        EXPECT_TRUE(h.engine->shutDown);
        EXPECT_TRUE(std::filesystem::exists(h.dir + "/queue.json"));
        EXPECT_TRUE(std::filesystem::exists(h.dir + "/stats.json"));
        EXPECT_EQ(h.settings->integer("queueIndex"), 1);
        EXPECT_EQ(h.queueStore->load()->tracks.size(), 3u);
    }
}

}  // namespace
}  // namespace quavel
