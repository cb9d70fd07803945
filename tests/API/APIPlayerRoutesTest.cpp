// The player routes against a real Player on a scripted engine: what each
// request does to playback, and what it answers.

#include <gtest/gtest.h>

#include <QTest>

#include "API/APIContext.h"
#include "API/APIRoutes.h"
#include "App/OwnLibrary.h"
#include "Library/Library.h"
#include "Platform/MprisService.h"
#include "Player/LibraryTags.h"
#include "Player/NowPlaying.h"
#include "Player/PlayerHarness.h"
#include "Player/SignalPath.h"
#include "Platform/Text.h"

using namespace quavel;
using test::PlayerHarness;

namespace {

// A player with a queue of `n` tracks whose output reports `status`.
struct Playing {
    // Declared before player, which refers to what start() returns.
    PlayerHarness h;
    Player& player = h.start();
    explicit Playing(const CoreStatus& status, int n = 3) {
        // The queue has to exist before the tick reports an index into it. The commands are
        // cleared last, because starting the queue sends some of its own and the tests compare the
        // list exactly.
        player.play(test::numberedTracks(n), 0);
        h.tick(status);
        h.engine->commands.clear();
    }
};

// A default status names no entry and no position, so play has to start the queue from its
// beginning.
CoreStatus stopped() { return {}; }

// Stopped where the output left off (it failed or took no audio).
CoreStatus stoppedAt(int index, double position) {
    // Built from a playing status so that the index and position survive; a play request must go
    // on from them rather than from the start.
    CoreStatus s = PlayerHarness::playing(index, position);
    s.playing = false;
    return s;
}

}  // namespace

TEST(APIPlayerRoutes, ControlActions) {
    struct Case {
        const char* name;
        CoreStatus status;
        Json body;
        int code;
        std::vector<CoreCommand> commands;
        // Defaults to false, so a row without it asserts that the reply does not wait for
        // playback.
        bool waits = false;
    };
    const auto playing = PlayerHarness::playing(0, 10);
    const auto paused = PlayerHarness::playing(0, 10, true);
    // Playing while already playing sends no command yet still waits. After a stop at entry 1, 20
    // s, it sends play(1, 20). A negative seek becomes 0. Numbers in text must be whole: "75" is
    // accepted and "7.5" refused, though the number 12.5 is fine. The queue has three entries, so
    // index 3 is the first one past the end.
    const Case cases[] = {
        {"NextInCapitals", playing, {{"action", "Next"}}, 200, {CoreCommand::play(1, 0)}, true},
        {"ActionNumber", playing, {{"action", 5}}, 400, {}},
        {"ActionEmpty", playing, {{"action", ""}}, 400, {}},
        {"ActionMissing", playing, Json::object(), 400, {}},
        {"PlayWhilePlaying", playing, {{"action", "play"}}, 200, {}, true},
        {"PlayWhilePausedResumes", paused, {{"action", "play"}}, 200, {CoreCommand::pause(false)}, true},
        {"PlayWhenStoppedStartsTheQueue", stopped(), {{"action", "resume"}}, 200, {CoreCommand::play(0, 0)}, true},
        {"PlayAfterAStopAtAPositionGoesOnThere", stoppedAt(1, 20), {{"action", "play"}}, 200, {CoreCommand::play(1, 20)}, true},
        {"PausePlaying", playing, {{"action", "pause"}}, 200, {CoreCommand::pause(true)}},
        {"PausePaused", paused, {{"action", "pause"}}, 200, {}},
        {"Toggle", playing, {{"action", "toggle"}}, 200, {CoreCommand::pause(true)}},
        {"Stop", playing, {{"action", "stop"}}, 200, {CoreCommand::stop()}},
        {"SeekNegative", playing, {{"action", "seek"}, {"position", -4}}, 200, {CoreCommand::seek(0)}},
        {"SeekText", playing, {{"action", "seek"}, {"position", "75"}}, 200, {CoreCommand::seek(75)}},
        {"SeekFraction", playing, {{"action", "seek"}, {"position", 12.5}}, 200, {CoreCommand::seek(12.5)}},
        {"SeekFractionText", playing, {{"action", "seek"}, {"position", "7.5"}}, 400, {}},
        {"SeekMissing", playing, {{"action", "seek"}}, 400, {}},
        {"JumpPastTheEnd", playing, {{"action", "jump"}, {"index", 3}}, 400, {}},
        {"JumpNegative", playing, {{"action", "jump"}, {"index", -1}}, 400, {}},
        {"JumpText", playing, {{"action", "jump"}, {"index", "0"}}, 200, {CoreCommand::play(0, 0)}, true},
        {"RepeatMissing", playing, {{"action", "repeat"}}, 400, {}},
    };
    for (const Case& c : cases) {
        // A new player for each case, since the actions change its state.
        Playing p(c.status);
        const auto result = APIRoutes::control(p.player, c.body);
        EXPECT_EQ(result.code, c.code) << c.name;
        // For a refused action the expected list is empty, so this also checks that nothing
        // reached the engine.
        EXPECT_EQ(p.h.engine->commands, c.commands) << c.name;
        EXPECT_EQ(result.withStatus, c.code == 200) << c.name;
        EXPECT_EQ(result.waitPlaying, c.waits) << c.name;
        if (c.code == 200) {
            // Read only after a 200, when the action is known to be text; get would throw for the
            // case that sends a number.
            const std::string word = Text::lower(c.body["action"].get<std::string>());
            EXPECT_EQ(result.body, (Json{{"ok", true}, {"action", word}})) << c.name;
        }
    }
}

TEST(APIPlayerRoutes, ControlMessages) {
    // One player can serve all the cases because every request here is refused.
    Playing p(PlayerHarness::playing(0, 10));
    // An action that is not text is treated as empty, so its message ends after the colon instead
    // of quoting the 7.
    const std::pair<Json, const char*> cases[] = {
        {{{"action", 7}}, "Acción desconocida: "},
        {{{"action", "dance"}}, "Acción desconocida: dance"},
        {{{"action", "seek"}}, "seek necesita position (segundos)"},
        {{{"action", "repeat"}, {"mode", "sometimes"}}, "repeat necesita mode: off, all u one"},
        {{{"action", "jump"}, {"index", 99}}, "jump necesita un index válido de la cola"},
    };
    for (const auto& [body, message] : cases)
        EXPECT_EQ(APIRoutes::control(p.player, body).body, (Json{{"error", message}})) << body.dump();
}

TEST(APIPlayerRoutes, ShuffleAndRepeatSettings) {
    Playing p(PlayerHarness::playing(0, 10), 5);
    // The next request is a toggle, which proves something only if shuffle starts off.
    ASSERT_FALSE(p.player.shuffle());
    EXPECT_EQ(APIRoutes::control(p.player, {{"action", "shuffle"}}).code, 200);
    EXPECT_TRUE(p.player.shuffle());  // no "on": a toggle
    // Here a toggle would switch shuffle off, so this tells setting from toggling.
    EXPECT_EQ(APIRoutes::control(p.player, {{"action", "shuffle"}, {"on", true}}).code, 200);
    EXPECT_TRUE(p.player.shuffle());  // already on: unchanged
    // A word is understood as a boolean as well: "no" means off.
    EXPECT_EQ(APIRoutes::control(p.player, {{"action", "shuffle"}, {"on", "no"}}).code, 200);
    EXPECT_FALSE(p.player.shuffle());

    EXPECT_EQ(APIRoutes::control(p.player, {{"action", "repeat"}, {"mode", "ALL"}}).code, 200);
    EXPECT_EQ(p.player.repeatMode(), RepeatMode::all);
}

TEST(APIPlayerRoutes, Volume) {
    struct Case {
        // The player's scale runs from 0 to 1, while the level in requests and replies runs from 0
        // to 100.
        double before;
        Json body;
        int code;
        Json reply;
        double after;
    };
    // A rise from 30 to 45 needs confirm, one from 30 to 40 does not, and lowering never asks
    // here. The level is clamped before the rise is measured: from 95, a request for 250 counts as
    // 100, a rise of 5, and passes. The reply is rounded but the volume is not, so 12.4 answers 12
    // and sets 0.124.
    const Case cases[] = {
        {0.30, {{"level", 45}}, 409,
         {{"error", "Subida grande de volumen (30 \u2192 45). Repite con confirm=true si de verdad la quieres."}, {"current", 30}},
         0.30},
        {0.30, {{"level", 40}}, 200, {{"ok", true}, {"volume", 40}, {"mode", "device"}}, 0.40},
        {0.30, {{"level", 45}, {"confirm", true}}, 200, {{"ok", true}, {"volume", 45}, {"mode", "device"}}, 0.45},
        {0.95, {{"level", 250}}, 200, {{"ok", true}, {"volume", 100}, {"mode", "device"}}, 1.0},
        {0.50, {{"level", -3}}, 200, {{"ok", true}, {"volume", 0}, {"mode", "device"}}, 0.0},
        {0.50, {{"level", 12.4}}, 200, {{"ok", true}, {"volume", 12}, {"mode", "device"}}, 0.124},
        {0.50, {{"level", "55"}}, 200, {{"ok", true}, {"volume", 55}, {"mode", "device"}}, 0.55},
        {0.50, {{"level", "55.5"}}, 400, {{"error", "Falta level (0\u2013100)"}}, 0.50},
        {0.50, Json::object(), 400, {{"error", "Falta level (0\u2013100)"}}, 0.50},
    };
    for (const Case& c : cases) {
        Playing p(PlayerHarness::playing(0, 10));
        // Set on the player directly, so the starting level does not pass through the route's own
        // limit on rises.
        p.player.vol().setVolume(c.before);
        const auto result = APIRoutes::setVolume(p.player, c.body);
        EXPECT_EQ(result.code, c.code) << c.body.dump();
        EXPECT_EQ(result.body, c.reply) << c.body.dump();
        EXPECT_EQ(result.withStatus, c.code == 200);
        EXPECT_FALSE(result.waitPlaying);
        // Compared with a tolerance because the level is divided into a fraction. For refused
        // requests the expected value is the starting one.
        EXPECT_NEAR(p.player.vol().volume(), c.after, 1e-9) << c.body.dump();
    }
}

TEST(APIPlayerRoutes, FixedVolumeRefusesEveryLevel) {
    Playing p(PlayerHarness::playing(0, 10));
    p.player.setVolumeMode(VolumeMode::fixed);
    // Read after the mode change, so that the comparison at the end measures the requests alone.
    const double before = p.player.vol().volume();
    // Confirm overrides the limit on large rises, but not the fixed mode.
    const auto refused = APIRoutes::setVolume(p.player, {{"level", 20}, {"confirm", true}});
    EXPECT_EQ(refused.code, 409);
    EXPECT_EQ(refused.body["error"], "El volumen está en modo fijo al 100 %; se controla desde los altavoces.");
    EXPECT_EQ(APIRoutes::setVolume(p.player, Json::object()).code, 400);  // the level is checked first
    EXPECT_EQ(p.player.vol().volume(), before);
}

TEST(APIPlayerRoutes, QueueFromTheCurrentEntry) {
    // Six entries with index 3 playing leave 3, 4 and 5 to list.
    Playing p(PlayerHarness::playing(3, 1), 6);
    Json body = APIRoutes::queue(p.player, {}).body;
    EXPECT_EQ(body["length"], 6);
    EXPECT_EQ(body["current_index"], 3);
    // Asserted, not just expected, because the lines below index into the array.
    ASSERT_EQ(body["tracks"].size(), 3u);
    EXPECT_EQ(body["tracks"][0]["position"], 3);
    EXPECT_EQ(body["tracks"][0]["current"], true);
    // Ids in this queue start at 1, so index 3 holds track 4.
    EXPECT_EQ(body["tracks"][0]["id"], 4);
    // Entries other than the current one lack the key altogether; it is not sent as false.
    EXPECT_FALSE(body["tracks"][1].contains("current"));
    EXPECT_EQ(body["repeat"], "off");
    EXPECT_EQ(body["shuffle"], false);

    EXPECT_EQ(APIRoutes::queue(p.player, {{"limit", "2"}}).body["tracks"].size(), 2u);
    // A limit of 0 is raised to 1, so the current entry is still listed.
    EXPECT_EQ(APIRoutes::queue(p.player, {{"limit", "0"}}).body["tracks"].size(), 1u);
    // Text that is no number falls back to the default limit, which does not cut these three
    // entries.
    EXPECT_EQ(APIRoutes::queue(p.player, {{"limit", "x"}}).body["tracks"].size(), 3u);

    // With no current entry the list starts at index 0. The queue of 30 is longer than the default
    // limit, which shows that it is 25.
    Playing idle(stopped(), 30);
    body = APIRoutes::queue(idle.player, {}).body;
    EXPECT_FALSE(body.contains("current_index"));
    ASSERT_EQ(body["tracks"].size(), 25u);
    EXPECT_EQ(body["tracks"][0]["position"], 0);
    for (const auto& entry : body["tracks"]) EXPECT_FALSE(entry.contains("current"));
}

// Through the app's dispatcher on the real main loop: the volume reply comes
// after the status step, carrying the player's status.
TEST(APIPlayerRoutes, DispatchedVolumeCarriesTheStatus) {
    CoreStatus playing = PlayerHarness::playing(1, 42.5);
    // The signal path is judged from the source format, so the status needs a plausible one:
    // lossless stereo, 24 bits at 96 kHz.
    SourceFormat flac;
    flac.codec = "FLAC";
    flac.sampleRate = 96000;
    flac.bitDepth = 24;
    flac.channels = 2;
    flac.lossless = true;
    playing.source = flac;
    Playing p(playing);
    // Close enough to the requested 25 that the rise needs no confirm.
    p.player.vol().setVolume(0.2);
    Library library;  // these routes never touch it
    // The dispatcher reaches the player through this shared context, which holds plain pointers;
    // both objects have to live until clear() below.
    APIContext::shared().set(&p.player, &library);
    // Filled by the callback, so having a value also signals that the answer has come.
    std::optional<std::pair<int, Json>> reply;
    APIRoutes::dispatch("POST", "/v1/volume", {}, {{"level", 25}}, [&](int code, Json body) {
        reply.emplace(code, std::move(body));
    });
    // Runs the event loop while waiting; the reply arrives in a later turn of it, not inside
    // dispatch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
    APIContext::shared().clear();
    EXPECT_EQ(reply->first, 200);
    const Json& status = reply->second["status"];
    EXPECT_EQ(status["state"], "playing");
    // The new level, not the 20 set before, so the status was taken after the change.
    EXPECT_EQ(status["volume"], 25);
    EXPECT_EQ(status["queue_index"], 1);
    EXPECT_EQ(status["queue_length"], 3);
    // Compared as printed, so that a longer decimal expansion would fail.
    EXPECT_EQ(status["position"].dump(), "42.5");
    EXPECT_EQ(status["track"]["id"], 2);
    // The player's own assessment of what it plays, not a fixed "idle".
    const PathAssessment path = assessment(p.player);
    EXPECT_NE(path.verdict, Verdict::idle);
    EXPECT_EQ(status["signal_path"]["verdict"], "processed") << "a volume of 0.25 is applied digitally";
    // The notes must match what the player's own assessment gives, so the route cannot word its
    // own.
    EXPECT_EQ(status["signal_path"]["notes"], Json(path.notes));
}

// A title fixed in the tag editor while its track plays: once the saved file
// is read again, the playing entry carries it (the API's status, the media
// controls, the playback bar that reads the same entry) and so do the
// output's and the saved queue's copies, with no command that would restart
// the music.
TEST(APIPlayerRoutes, ATagEditOfThePlayingTrackShowsInTheStatusAtOnce) {
    test::PlayerHarness harness;
    Player& player = harness.start();
    test::OwnLibrary own;
    // Links the library to the player, and has to be in place before the file is read again or the
    // queue would keep the old title.
    followLibraryTags(own.library, player);
    NowPlaying nowPlaying(player);
    const std::string music = test::makeTempDir("music");
    const std::string file = music + "/Vias/01.flac";
    test::makeSettledFlac(file, {"TITLE=El ultimo tren", "ARTIST=Ana", "ALBUM=Vias"});
    own.library.addFolder(music);
    // Waits for the end of the scan and for the track itself, since the library may not be
    // scanning yet when first asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !own.library.isScanning() && own.library.track(file); }, 20000));
    // The entry is made from the track as first scanned, so it holds the old title until the
    // change is passed on.
    player.play({*own.library.track(file)}, 0);
    harness.tick(test::PlayerHarness::playing(0, 12));
    ASSERT_EQ(APIRoutes::status(player)["track"].value("title", ""), "El ultimo tren");
    // Kept as a count to compare at the end; an unchanged number means the retagging sent the
    // engine nothing.
    const size_t commands = harness.engine->commands.size();

    const std::string fixed = "El \u00faltimo tren";
    test::makeFlac(file, {"TITLE=" + fixed, "ARTIST=Ana", "ALBUM=Vias"});  // written in place, as a save does
    bool reread = false;
    // The callback marks the end of the second reading; checking the title earlier could still see
    // the old tags.
    own.library.reindex({file}, [&] { reread = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reread; }, 20000));
    // Stops here if the entry was lost, as the next line dereferences it.
    ASSERT_TRUE(player.currentTrack());
    EXPECT_EQ(player.currentTrack()->title, fixed);
    EXPECT_EQ(APIRoutes::status(player)["track"].value("title", ""), fixed);
    // The title as the desktop's media controls receive it over MPRIS, a separate path from the
    // API status.
    EXPECT_EQ(nowPlaying.service().metadata().value("xesam:title").toString(), QString::fromStdString(fixed));
    ASSERT_EQ(harness.engine->queue.size(), 1u);
    // The engine holds its own copy of the queue, so it has to be updated too, and without a play
    // command.
    EXPECT_EQ(harness.engine->queue.front().title, fixed);
    EXPECT_EQ(harness.engine->commands.size(), commands) << "the music goes on";
}
