/*
 * Checks the values exchanged with the playback engine: setting enums, configuration, error
 * counters, status and commands. The enums are tested as raw text and through JSON. A comparison
 * of two configurations decides whether the output must be rebuilt, and ErrorSerial fills the
 * error fields of a CoreStatus. The tests share no objects; each builds the values it needs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Records/EngineTypes.h"

namespace quavel {
namespace {

using nlohmann::json;

TEST(EngineTypes, SettingEnumsDecodeOnlyTheirExactRawValues) {
    EXPECT_EQ(fromRawValue<ReplayGainMode>("album"), ReplayGainMode::album);
    EXPECT_EQ(fromRawValue<ReplayGainMode>("Album"), std::nullopt);
    EXPECT_EQ(fromRawValue<DSDOutputMode>("pcm176"), DSDOutputMode::pcm176);
    EXPECT_EQ(fromRawValue<DSDOutputMode>("DoP"), std::nullopt);
    // The raw text is "auto", while the enumerator is spelled differently because auto is a C++
    // keyword.
    EXPECT_EQ(fromRawValue<LocalCacheMode>("auto"), LocalCacheMode::automatic);
    EXPECT_EQ(fromRawValue<LocalCacheMode>(""), std::nullopt);
    EXPECT_EQ(allCases<ReplayGainMode>(),
              (std::vector<ReplayGainMode>{ReplayGainMode::off, ReplayGainMode::track, ReplayGainMode::album}));
    EXPECT_EQ(allCases<DSDOutputMode>(),
              (std::vector<DSDOutputMode>{DSDOutputMode::pcm88, DSDOutputMode::pcm176, DSDOutputMode::dop}));
    EXPECT_EQ(allCases<LocalCacheMode>(), (std::vector<LocalCacheMode>{LocalCacheMode::automatic,
                                                                       LocalCacheMode::always,
                                                                       LocalCacheMode::never}));
}

TEST(EngineTypes, SettingEnumsUseTheirRawTextInJson) {
    EXPECT_EQ(json(LocalCacheMode::automatic), json("auto"));
    EXPECT_EQ(json("track").get<ReplayGainMode>(), ReplayGainMode::track);
    // Through JSON a wrong text throws, where fromRawValue returns nullopt; a value of another
    // type, such as the number below, throws too.
    EXPECT_THROW(json("TRACK").get<ReplayGainMode>(), RecordDecodeError);
    EXPECT_THROW(json(1).get<DSDOutputMode>(), RecordDecodeError);
}

TEST(EngineTypes, DefaultConfigMatchesTheFirstHandOver) {
    CoreConfig c;
    EXPECT_FALSE(c.device);
    EXPECT_FALSE(c.exclusive);
    EXPECT_TRUE(c.autoRate);
    EXPECT_EQ(c.dsdMode, DSDOutputMode::pcm176);
    EXPECT_TRUE(c.crossfadeSkipSameAlbum);
    EXPECT_EQ(c.replayGain, ReplayGainMode::off);
    EXPECT_EQ(c.chain.modules.size(), 2u);
    // The default configuration carries the two-module default chain, which processes nothing.
    EXPECT_TRUE(c.chain.activeModules().empty());
    EXPECT_EQ(c.chainVersion, 0);
}

TEST(EngineTypes, OnlyOutputSettingsRequireARebuild) {
    AudioDevice dac;
    dac.id = 7;
    dac.name = "DAC";
    struct Case {
        const char* name;
        std::function<void(CoreConfig&)> edit;
        bool rebuild;
    };
    // Devices are compared by id alone, so a rename does not interrupt the output. Comparing whole
    // AudioDevice values would force a rebuild there, since their equality covers the name. Losing
    // the device does require one. Crossfade, replay gain and chain edits leave the output as it
    // is.
    const Case cases[] = {
        {"nothing", [](CoreConfig&) {}, false},
        {"crossfade", [](CoreConfig& c) { c.crossfadeSeconds = 6; }, false},
        {"crossfade same album", [](CoreConfig& c) { c.crossfadeSkipSameAlbum = false; }, false},
        {"replay gain", [](CoreConfig& c) { c.replayGain = ReplayGainMode::album; }, false},
        {"preamp", [](CoreConfig& c) { c.replayGainPreampDB = 3; }, false},
        {"chain", [](CoreConfig& c) { c.chain.enabled = false; c.chainVersion = 9; }, false},
        {"same id, other name", [](CoreConfig& c) { c.device->name = "Renamed"; }, false},
        {"device id", [](CoreConfig& c) { c.device->id = 8; }, true},
        {"no device", [](CoreConfig& c) { c.device.reset(); }, true},
        {"exclusive", [](CoreConfig& c) { c.exclusive = true; }, true},
        {"auto rate", [](CoreConfig& c) { c.autoRate = false; }, true},
        {"dsd mode", [](CoreConfig& c) { c.dsdMode = DSDOutputMode::dop; }, true},
        {"dsd gain", [](CoreConfig& c) { c.dsdGainDB = 6; }, true},
    };
    for (const Case& c : cases) {
        CoreConfig running;
        // Both configurations need a device before the edit, because some edits write through
        // c.device.
        running.device = dac;
        CoreConfig incoming = running;
        c.edit(incoming);
        EXPECT_EQ(requiresOutputRebuild(running, incoming), c.rebuild) << c.name;
    }
    CoreConfig none, alsoNone;
    // Two absent devices count as the same output.
    EXPECT_FALSE(requiresOutputRebuild(none, alsoNone));
}

TEST(EngineTypes, ErrorSerialCountsEveryReportFromItsBase) {
    ErrorSerial engine;
    EXPECT_EQ(engine.serial(), 0);
    EXPECT_FALSE(engine.text());
    engine.report("No se puede abrir a.flac");
    engine.report("No se puede abrir a.flac");
    EXPECT_EQ(engine.serial(), 2);  // the same text twice is two errors
    EXPECT_EQ(engine.text(), "No se puede abrir a.flac");

    // Counting starts at a base of its own, so this serial begins at 3000000 instead of 0.
    ErrorSerial cast(kCastErrorSerialBase);
    CoreStatus status;
    // Fill writes the serial even before any report, so the status shows the bare base and no
    // error text.
    cast.fill(status);
    EXPECT_EQ(status.errorSerial, 3000000);
    EXPECT_FALSE(status.error);
}

TEST(EngineTypes, ClearTrackResetsOnlyTheTrackFields) {
    CoreStatus s;
    s.index = 3;
    s.trackID = 42;
    s.position = 12;
    s.duration = 200;
    s.playing = true;
    s.paused = true;
    s.source = SourceFormat{"FLAC", 44100, 16, 2, false, true};
    s.decode = "FLAC → Float32";
    s.replayGainDB = -4.5;
    s.dspActive = {"Mono · L+R"};
    s.dspClips = 2;
    s.output.deviceName = "DAC";
    s.underruns = 5;
    s.errorSerial = 4;
    s.error = "x";
    s.bufferFill = 0.5;
    // These four flags are set together, but clearTrack resets only three of them: formatHandoff
    // has to survive.
    s.crossfading = s.formatHandoff = s.sourceCached = s.sourceNetwork = true;
    s.loading = "Copiando";

    // The copy is taken before the reset, so the fields that must stay can be compared with their
    // earlier values.
    CoreStatus kept = s;
    s.clearTrack();
    EXPECT_FALSE(s.index || s.trackID || s.source);
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.duration, 0);
    EXPECT_EQ(s.replayGainDB, 0);
    EXPECT_EQ(s.decode, "");
    EXPECT_FALSE(s.crossfading || s.sourceCached || s.sourceNetwork);
    // The rest stays as it was.
    EXPECT_EQ(s.playing, kept.playing);
    EXPECT_EQ(s.paused, kept.paused);
    EXPECT_EQ(s.dspActive, kept.dspActive);
    EXPECT_EQ(s.dspClips, kept.dspClips);
    EXPECT_EQ(s.output, kept.output);
    EXPECT_EQ(s.underruns, kept.underruns);
    // An error outlives the track, and its text and serial stay together.
    EXPECT_EQ(s.error, kept.error);
    EXPECT_EQ(s.errorSerial, kept.errorSerial);
    EXPECT_EQ(s.bufferFill, kept.bufferFill);
    EXPECT_EQ(s.formatHandoff, kept.formatHandoff);
    EXPECT_EQ(s.loading, kept.loading);
}

TEST(EngineTypes, CommandsCompareByCaseAndPayload) {
    EXPECT_EQ(CoreCommand::play(2, 30), CoreCommand::play(2, 30));
    EXPECT_NE(CoreCommand::play(2, 30), CoreCommand::play(2, 31));
    EXPECT_NE(CoreCommand::pause(true), CoreCommand::pause(false));
    EXPECT_NE(CoreCommand::stop(), CoreCommand::reconfigure());
    // The as call gives a pointer to the payload, or null when the command is of another case, so
    // it is checked before the next line reads through it.
    ASSERT_TRUE(CoreCommand::seek(4.5).as<CoreCommand::Seek>());
    EXPECT_EQ(CoreCommand::seek(4.5).as<CoreCommand::Seek>()->seconds, 4.5);
    EXPECT_EQ(CoreCommand::seek(4.5).as<CoreCommand::Play>(), nullptr);
}

}  // namespace
}  // namespace quavel
