/*
 * Drives the player one tick at a time: a test sets the CoreStatus that the output reports, runs a
 * tick and checks the commands, play counts, messages and saved values that follow. Track position
 * comes from the status and elapsed time from the manual clock, so a test must move each one it
 * depends on. RestoreTest saves a queue before start() to see what the player makes of it, and the
 * timer tests at the end let the player's own timer run.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "PlayerHarness.h"

namespace quavel {
namespace {

using test::PlayerHarness;
using C = CoreCommand;

// The player starts without its timer, so nothing advances between two calls of h.tick() and each
// test decides exactly which statuses are seen.
class TickTest : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }
    // Plays `tracks` and lets the play command's tick pass.
    void begin(std::vector<Track> tracks, int at = 0) {
        h.player->play(tracks, at);
        h.tick(PlayerHarness::playing(at, 0));
        h.tick(PlayerHarness::playing(at, 0.05));
        // Drops the play command that begin() itself caused, so tests can compare the list with
        // only what came later.
        h.engine->commands.clear();
    }
    PlayerHarness h;
};

TEST_F(TickTest, PlayCountThresholds) {
    struct Case { double duration; double threshold; };
    // A play counts at half the duration, at most 30 s and at least 1 s. So 40 s gives 20, 600 s
    // gives 300 cut to 30, 1.5 s gives 0.75 raised to 1, and an unknown duration of 0 also gives
    // 1.
    const Case cases[] = {{40, 20}, {600, 30}, {1.5, 1}, {0, 1}};
    int64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        Track t = test::makeTrack(++id, "A", "B", "", 0, c.duration);
        // Each case uses a new id and so a track with no plays yet; the first expectation of 0
        // depends on it.
        begin({t});
        h.tick(PlayerHarness::playing(0, c.threshold - 0.05));
        EXPECT_EQ(h.stats->playCount(t.path), 0);
        h.tick(PlayerHarness::playing(0, c.threshold));
        EXPECT_EQ(h.stats->playCount(t.path), 1);
        h.tick(PlayerHarness::playing(0, c.threshold + 10));
        EXPECT_EQ(h.stats->playCount(t.path), 1);
    }
}

TEST_F(TickTest, RestartFromTheBeginningCountsAgain) {
    Track t = test::makeTrack(1, "A", "B", "", 0, 40);
    begin({t});
    h.tick(PlayerHarness::playing(0, 21));
    h.tick(PlayerHarness::playing(0, 4));    // back, but not from beyond 5 s to below 1 s ...
    // The threshold for 40 s is 20, so this passes it a second time. Had the step back to 4 been
    // taken for a restart, the count would now be 2.
    h.tick(PlayerHarness::playing(0, 25));
    EXPECT_EQ(h.stats->playCount(t.path), 1);
    h.tick(PlayerHarness::playing(0, 6));
    h.tick(PlayerHarness::playing(0, 0.5));  // ... this is a restart
    h.tick(PlayerHarness::playing(0, 20));
    EXPECT_EQ(h.stats->playCount(t.path), 2);
}

TEST_F(TickTest, RepeatOneSendsTheOutputBackUnlessTheUserSkipped) {
    begin(test::numberedTracks(6), 3);
    h.player->setRepeatMode(RepeatMode::one);
    h.tick(PlayerHarness::playing(3, 100));
    // The index went from 3 to 4 with no command behind it, which the player reads as the track
    // having ended, and it sends the output back to the start of entry 3.
    h.tick(PlayerHarness::playing(4, 0.1));  // moved on by itself
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(3, 0)}));
    // Lets the player see the output back on entry 3 before the skip; otherwise the move to 4
    // below would not start from the repeated entry.
    h.tick(PlayerHarness::playing(3, 0.1));
    h.engine->commands.clear();
    h.player->next();
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(4, 0)}));
    h.tick(PlayerHarness::playing(4, 0.1));
    // The same move from 3 to 4 was asked for by next() this time, so the tick adds no command to
    // the one already sent.
    EXPECT_EQ(h.engine->commands.size(), 1u);
}

TEST_F(TickTest, EndOfPlaybackUnderRepeat) {
    struct Case {
        const char* name;
        RepeatMode repeat;
        int endingOn;
        bool userStopped;
        // The commands expected after playback ends. Under repeat all only an end on the last
        // entry, 4, wraps round to 0; an end on entry 2 sends nothing. After a user stop the list
        // holds just the stop itself.
        std::vector<CoreCommand> want;
    };
    const Case cases[] = {
        {"all, last entry", RepeatMode::all, 4, false, {C::play(0, 0)}},
        {"all, user stop", RepeatMode::all, 4, true, {C::stop()}},
        {"all, not the last", RepeatMode::all, 2, false, {}},
        {"off", RepeatMode::off, 4, false, {}},
        {"one, last entry", RepeatMode::one, 4, false, {C::play(4, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin(test::numberedTracks(5), c.endingOn);
        h.player->setRepeatMode(c.repeat);
        h.tick(PlayerHarness::playing(c.endingOn, 170));
        if (c.userStopped) h.player->stop();
        // A default status reports nothing playing. Coming after a tick that played, it is how the
        // player learns of the end.
        CoreStatus stopped;
        h.tick(stopped);
        EXPECT_EQ(h.engine->commands, c.want);
        // The output may stay stopped for many ticks, and the end must be acted on only at the
        // first of them.
        h.tick(stopped);
        EXPECT_EQ(h.engine->commands, c.want);  // once only
    }
}

TEST_F(TickTest, ObserversHearOfJumpsAndChangesButNotOfPlayThrough) {
    begin(test::numberedTracks(3), 1);
    QSignalSpy spy(h.player.get(), &Player::changed);
    QSignalSpy live(&h.player->live(), &PlaybackState::statusChanged);
    double pos = 1;
    // Steps of 0.05 s are ordinary progress: statusChanged fires at each of the 40 ticks, while
    // changed stays silent so that its observers are not woken for nothing.
    for (int i = 0; i < 40; ++i) h.tick(PlayerHarness::playing(1, pos += 0.05));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(live.count(), 40);
    // The position goes from 3 to 13 in one tick, which is a jump and not progress. The next tick
    // moves on by only 0.05 s, so its signal comes from the pause.
    h.tick(PlayerHarness::playing(1, pos + 10));
    EXPECT_EQ(spy.count(), 1);
    h.tick(PlayerHarness::playing(1, pos + 10.05, true));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TickTest, ErrorsShowOncePerSerial) {
    CoreStatus s;
    s.error.emplace("No se puede abrir");
    // The serial, not the text, tells a new error from one already seen. A repeated serial leaves
    // a dismissed message hidden, a new one shows it again even with equal text, and a new serial
    // without an error clears it.
    s.errorSerial = 1;
    h.tick(s);
    EXPECT_EQ(h.player->lastError(), "No se puede abrir");
    h.player->setLastError(std::nullopt);  // the view hid it
    h.tick(s);
    EXPECT_FALSE(h.player->lastError().has_value());
    s.errorSerial = 2;  // the same text again
    h.tick(s);
    EXPECT_EQ(h.player->lastError(), "No se puede abrir");
    s.error.reset();
    s.errorSerial = 3;
    h.tick(s);
    EXPECT_FALSE(h.player->lastError().has_value());
}

// What the listener is told is the player's, whatever view is open. An error
// (a track that could not be read, skipped for the next) lasts while other
// sound plays and any time passes, until a play asked after it is heard or the
// listener dismisses it. A wait lasts while the output is waited for: no
// dismissal ends it, and its end is the output's (the sound goes on). Before,
// an error lasted as long as a view kept it, a wait was ended by a view.
TEST_F(TickTest, WhatTheListenerIsToldLastsUntilItsCauseOrALaterPlayEndsIt) {
    begin(test::numberedTracks(4), 0);
    CoreStatus s = PlayerHarness::playing(1, 0.5);
    s.error = "Pista 1: no se puede leer";
    s.errorSerial = 1;
    // Twenty rounds of 3 s move both the position and the clock by 60 s, so neither of them may
    // end the message.
    for (int i = 0; i < 20; ++i) {
        s.position += 3;  // a minute of the next track
        h.clock.advance(3);
        h.tick(s);
    }
    EXPECT_EQ(h.player->lastError(), "Pista 1: no se puede leer");
    EXPECT_FALSE(h.player->waitsForOutput());
    h.player->next();
    // The message goes once the output is heard on entry 2, the one asked for by next(). The
    // earlier ticks on entry 1 were no answer to a later play and so left it standing.
    h.tick(PlayerHarness::playing(2, 0.1));
    EXPECT_FALSE(h.player->lastError());

    CoreStatus waits = PlayerHarness::playing(2, 3);
    waits.error = "La salida «DAC» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.";
    waits.errorSerial = 2;
    waits.awaitingDevice = true;
    h.tick(waits);
    EXPECT_EQ(h.player->lastError(), waits.error);
    EXPECT_TRUE(h.player->waitsForOutput());
    h.player->setLastError(std::nullopt);  // the listener's dismissal
    h.clock.advance(60);
    // The serial is still 2, which would keep an ordinary error hidden after a dismissal. With
    // awaitingDevice set the message must stand after the tick all the same.
    h.tick(waits);
    EXPECT_EQ(h.player->lastError(), waits.error);
    CoreStatus goesOn = PlayerHarness::playing(2, 3.2);
    // A new serial with no error text ends the wait; the dismissal and the 60 s before it did not.
    goesOn.errorSerial = 3;  // the output said that its wait is over
    h.tick(goesOn);
    EXPECT_FALSE(h.player->lastError());

    CoreStatus failed = PlayerHarness::playing(2, 4);
    failed.error = "Pista 3: no se puede leer";
    failed.errorSerial = 4;
    h.tick(failed);
    // An ordinary error, unlike the wait above, yields to the dismissal.
    h.player->setLastError(std::nullopt);
    EXPECT_FALSE(h.player->lastError());
}

TEST_F(TickTest, PeaksFallSlowlyAndRiseAtOnce) {
    // Full scale, 1.0, is 0 dB, and half of it is 20 * log10(0.5), about -6.02 dB. Both show after
    // a single tick because a rise is taken over at once.
    h.engine->nextPeaks = {1.0f, 0.5f};
    h.tick(CoreStatus{});
    EXPECT_NEAR(h.player->live().peaksDB()[0], 0, 1e-4);
    EXPECT_NEAR(h.player->live().peaksDB()[1], -6.0206, 1e-3);
    EXPECT_EQ(h.engine->peakRequests.back(), 2);  // at least two channels

    // From here the engine's peaks, still set to 1.0, no longer feed the meters, and these fall by
    // 1.2 dB a tick: -1.2, -2.4 and so on to -6 after five.
    h.player->setRenderer(std::make_shared<test::RecordingRenderer>());
    for (int i = 1; i <= 5; ++i) {
        h.tick(CoreStatus{});
        EXPECT_NEAR(h.player->live().peaksDB()[0], -1.2 * i, 1e-4);
    }
    // Another 200 ticks would take the first meter to -246 dB; the fall stops at the floor of
    // -120.
    for (int i = 0; i < 200; ++i) h.tick(CoreStatus{});
    EXPECT_EQ(h.player->live().peaksDB(), (std::vector<float>{-120, -120}));
}

TEST_F(TickTest, PositionSavesAtMostEveryFiveSecondsWhilePlaying) {
    begin(test::numberedTracks(2), 1);  // the first playing tick saved
    EXPECT_EQ(h.settings->number("queuePosition"), 0);
    // The clock was not moved in begin(), so 4.9 s have passed since the save at position 0, just
    // short of the limit. The next 0.2 s make it 5.1 and the current position is saved.
    h.clock.advance(4.9);
    h.tick(PlayerHarness::playing(1, 4.9));
    EXPECT_EQ(h.settings->number("queuePosition"), 0);
    h.clock.advance(0.2);
    h.tick(PlayerHarness::playing(1, 5.1));
    EXPECT_EQ(h.settings->number("queuePosition"), 5.1);
    h.clock.advance(30);
    // Far more than five seconds have gone by, but a stopped output reports no useful position,
    // and saving it would lose the 5.1 to resume from.
    h.tick(CoreStatus{});  // stopped: nothing saved
    EXPECT_EQ(h.settings->number("queuePosition"), 5.1);
    EXPECT_EQ(h.settings->integer("queueIndex"), 1);
}

TEST_F(TickTest, ListeningLogHearsOnlyAudiblePlay) {
    auto tracks = test::numberedTracks(2);
    begin(tracks, 0);
    // The clock is not advanced in this test, so the logged seconds cannot come from it. The
    // paused ticks that follow add neither time nor a second event.
    for (int i = 0; i < 240; ++i) h.tick(PlayerHarness::playing(0, 0.1 + i * 0.05));  // 12 s
    for (int i = 0; i < 100; ++i) h.tick(PlayerHarness::playing(0, 12, true));      // paused
    h.log->flush();
    ASSERT_EQ(h.log->events().size(), 1u);
    EXPECT_EQ(h.log->events()[0].path, tracks[0].path);
    EXPECT_NEAR(h.log->events()[0].seconds, 12.1, 0.11);
}

// Unlike TickTest this does not start the player in SetUp, because the queue must be in the store
// before start() reads it.
class RestoreTest : public ::testing::Test {
protected:
    void saveQueue(int index, double position, std::vector<Track> tracks = test::numberedTracks(4)) {
        // Stands in for a player as the source of the snapshot, so a test can save an index or
        // position that a running player might not produce. Both methods answer from the same
        // snapshot and so agree.
        struct S : QueueSnapshotSource {
            QueueSnapshot s;
            QueueSnapshot queueSnapshot() const override { return s; }
            std::pair<std::optional<int>, double> queuePoint() const override { return {s.index, s.position}; }
        } source;
        source.s.tracks = std::move(tracks);
        source.s.index = index;
        source.s.position = position;
        h.queueStore->saveNow(source);
    }
    PlayerHarness h;
};

TEST_F(RestoreTest, TheRestoredEntryShowsAndPlaysFromItsPosition) {
    saveQueue(2, 95);
    h.settings->set("repeatMode", "all");
    h.start();
    EXPECT_EQ(h.player->repeatMode(), RepeatMode::all);
    // Restoring hands the queue to the engine but starts nothing; sound waits for the user.
    EXPECT_TRUE(h.engine->commands.empty());
    EXPECT_EQ(h.engine->queue.size(), 4u);
    h.tick(CoreStatus{});
    // The output reported nothing, so the player fills the published status from the resume point:
    // entry 2 is the track with id 3, at 95 s of 180, not playing.
    const CoreStatus& shown = h.player->live().status();
    EXPECT_EQ(shown.index, 2);
    EXPECT_EQ(shown.trackID, 3);
    EXPECT_EQ(shown.position, 95);
    EXPECT_EQ(shown.duration, 180);
    EXPECT_FALSE(shown.playing);

    // With nothing playing, a seek moves and saves the resume point, and a negative target becomes
    // 0. No command goes out, as the single play command expected below confirms.
    h.player->seek(120);
    EXPECT_EQ(h.settings->number("queuePosition"), 120);
    h.player->seek(-5);
    EXPECT_EQ(h.player->resumePoint()->second, 0);
    h.player->seek(95);
    h.tick(CoreStatus{});
    h.player->togglePlay();
    EXPECT_EQ(h.engine->commands, (std::vector<CoreCommand>{C::play(2, 95)}));
    // Once the output plays, its own status gives the position and the resume point is dropped.
    h.tick(PlayerHarness::playing(2, 95));
    EXPECT_FALSE(h.player->resumePoint().has_value());
}

TEST_F(RestoreTest, ATrackThatRanOutRestartsAPausedOneKeepsItsPlace) {
    struct Case { double saved; double resumed; };
    // The tracks last 180 s. With 0.4 s left the track counts as finished and starts over, with a
    // full second left it keeps its place, and a negative position becomes 0.
    for (Case c : {Case{179.6, 0}, Case{179, 179}, Case{100, 100}, Case{-3, 0}}) {
        saveQueue(1, c.saved);
        h.start();
        ASSERT_TRUE(h.player->resumePoint().has_value());
        EXPECT_EQ(h.player->resumePoint()->second, c.resumed) << c.saved;
    }
}

TEST_F(RestoreTest, AnIndexOutsideTheQueueGivesNoResumePoint) {
    // Only 4 tracks are saved, so index 9 points at none. The queue is kept and just the place in
    // it is given up.
    saveQueue(9, 10);
    h.start();
    EXPECT_EQ(h.player->queue().size(), 4u);
    EXPECT_FALSE(h.player->resumePoint().has_value());
}

TEST_F(RestoreTest, WhileTheEntryLoadsTheResumePointIsNotShown) {
    saveQueue(2, 95);
    h.start();
    CoreStatus loading;
    // Loading text without an index means that the output is already at work on an entry, so the
    // published index stays empty instead of showing the resume point.
    loading.loading = "Copiando…";
    h.tick(loading);
    EXPECT_FALSE(h.player->live().status().index.has_value());
}

TEST_F(RestoreTest, PreviousMovesTheResumePointBack) {
    saveQueue(2, 2.5);
    h.start();
    h.tick(CoreStatus{});
    // With the output silent, going back only moves the resume point, from entry 2 at 2.5 s to the
    // start of entry 1, and saves the index.
    h.player->previous();
    EXPECT_EQ(h.player->resumePoint(), (std::pair<int, double>{1, 0}));
    EXPECT_EQ(h.settings->integer("queueIndex"), 1);
    EXPECT_TRUE(h.engine->commands.empty());
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

TEST(PlayerTimer, TheEventLoopTicksThePlayer) {
    PlayerHarness h;
    h.start(/*runTimer=*/true);
    h.engine->next = PlayerHarness::playing(0, 12);
    h.player->play(test::numberedTracks(1), 0);
    // No tick is called by hand here. qWaitFor runs the event loop, so position 12 can be
    // published only if the player's timer fires; the 5 s are an upper limit, not a delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.player->live().status().position == 12; }, 5000));
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

using test::PlayerHarness;

// The timer may sleep only if the engine is idle, nothing plays or loads and the meters rest at
// their floor. Each row that must stay awake breaks at least one of these conditions.
TEST(TickTimer, SleepsWhileNothingCanChangeAndWakesForTheNextCommand) {
    struct Case {
        const char* name;
        bool engineIdle;
        CoreStatus status;
        float peak;  // what the meters read last
        bool sleeps;
    };
    CoreStatus loading;
    loading.loading = std::string("copiando");
    const Case cases[] = {
        {"stopped and idle", true, CoreStatus{}, 0, true},
        {"a command still under way", false, CoreStatus{}, 0, false},
        {"playing", true, PlayerHarness::playing(0, 1), 0, false},
        {"paused", false, PlayerHarness::playing(0, 1, true), 0, false},
        {"copying into the cache", true, loading, 0, false},
        {"meters still falling", true, CoreStatus{}, 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        h.start(true);
        ASSERT_TRUE(h.player->ticking());
        // Set before the first tick, so a peak of 0.5 has already lifted the meters to about -6 dB
        // when the second tick decides.
        h.engine->nextPeaks = {c.peak, c.peak};
        h.tick(CoreStatus{});  // a first, quiet tick: the published status is settled
        // The engine counts as busy during the first tick, which keeps the timer running until the
        // status under test arrives.
        h.engine->idleNow = c.engineIdle;
        h.tick(c.status);
        if (!c.sleeps) {
            EXPECT_TRUE(h.player->ticking());
            continue;
        }
        EXPECT_FALSE(h.player->ticking());
        h.player->play(test::numberedTracks(2), 0);
        // The play command itself has to wake the timer. Asleep, it would run no tick, and the
        // player would never see the playback it asked for.
        EXPECT_TRUE(h.player->ticking());
    }
}

}  // namespace
}  // namespace quavel
