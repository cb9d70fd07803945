// The tray's player panel over a real Player on a scripted engine, with its
// play statistics in a temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>

#include "Library/ArtworkStore.h"
#include "Player/PlayerHarness.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/TrayPlayer.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using C = TrayPlayer::Control;

// Defaults to a 24-bit, 96 kHz FLAC. Only FLAC and ALAC come out as lossless, so a test that wants
// another lossless codec, such as DSD, has to set the flag itself.
Track track(const std::string& name, const std::string& codec = "FLAC", int64_t rate = 96000, int64_t bits = 24) {
    Track t = test::sampleTrack(name, rate, bits, codec);
    t.lossless = codec == "FLAC" || codec == "ALAC";
    t.duration = 120;
    return t;
}

// The harness helper needs a plain number, so a missing index passes through as 0 and is then
// overwritten with the real value; without that line "no entry" would look like the first track.
CoreStatus at(std::optional<int> index, double position, double duration, bool paused = false) {
    CoreStatus s = test::PlayerHarness::playing(index.value_or(0), position, paused);
    s.index = index;
    s.duration = duration;
    return s;
}

// The order of the members matters. The language is set before the panel is built, since the tests
// expect Spanish texts; the player comes from the harness; the panel takes the player and the
// cover store, so it is declared last and destroyed first.
class TrayPlayerTest : public ::testing::Test {
protected:
    test::ScopedLanguage spanish{"es"};
    test::PlayerHarness harness;
    Player& player = harness.start();
    ArtworkStore covers{test::makeTempDir("covers")};
    std::vector<std::string> opened;
    int quits = 0;
    TrayPlayer panel{player, {[this](const std::string& id) { opened.push_back(id); }, [this] { ++quits; }},
                        nullptr, &covers};

    // Both steps are needed: play() fills the queue, and the status tick then tells the player
    // which entry the engine is on and how far it has got.
    void queueAndPlay(std::vector<Track> tracks, CoreStatus status) {
        player.play(tracks, 0);
        harness.tick(status);
    }
};

TEST_F(TrayPlayerTest, NothingQueuedShowsTheEmptyStateWithTheTransportOff) {
    EXPECT_EQ(panel.titleText(), "Quavel");
    EXPECT_EQ(panel.artistText(), "Nada en la cola");
    EXPECT_EQ(panel.albumText(), "");
    EXPECT_EQ(panel.formatText(), "");
    EXPECT_FALSE(panel.showsPosition());
    EXPECT_FALSE(panel.transportEnabled());
    EXPECT_FALSE(panel.control(C::favorite)->isEnabled());
    EXPECT_EQ(panel.symbol(C::favorite), "heart");
    EXPECT_EQ(panel.tint(C::favorite), Theme::muted());
    // Even when sized to its contents the panel keeps its fixed width.
    panel.adjustSize();
    EXPECT_EQ(panel.width(), TrayPlayer::kWidth);
}

TEST_F(TrayPlayerTest, AnEntryOutsideTheQueueIsNoTrackButTheTransportStaysOn) {
    // After Stop (no entry) the queue still holds its tracks: stopped, not empty.
    const std::optional<int> indexes[] = {std::nullopt, 2, -1};
    // With two tracks queued the valid entries are 0 and 1, so 2 is just past the end and -1 just
    // before the start. The queue is filled again for each case.
    for (const auto& index : indexes) {
        queueAndPlay({track("Gloria's Step"), track("Alice")}, at(index, 10, 120));
        EXPECT_EQ(panel.titleText(), "Quavel");
        EXPECT_EQ(panel.artistText(), "Detenido");
        EXPECT_FALSE(panel.showsPosition());
        EXPECT_TRUE(panel.transportEnabled());
        EXPECT_FALSE(panel.control(C::favorite)->isEnabled());
    }
}

TEST_F(TrayPlayerTest, CurrentTrackWithItsTextsBadgeAndPosition) {
    queueAndPlay({track("Gloria's Step")}, at(0, 30, 120));
    EXPECT_EQ(panel.titleText(), "Gloria's Step");
    EXPECT_EQ(panel.artistText(), "Bill Evans Trio");
    EXPECT_EQ(panel.albumText(), "Sunday at the Village Vanguard");
    EXPECT_EQ(panel.formatText(), "FLAC 24/96");
    EXPECT_TRUE(panel.control(C::favorite)->isEnabled());
    ASSERT_TRUE(panel.showsPosition());

    struct Case {
        double position, duration, fraction;
        QString elapsed, remaining;
    };
    // The fraction is position over duration, held between 0 and 1, and 0 when the duration is 0.
    // Elapsed time rounds down and remaining time rounds up: at 127.5 of 128 s they read 2:07 and
    // 0:01, and at 0.5 s the 127.5 s left read 2:08. Hours appear only when needed, as in 3725 s,
    // which is 1:02:05.
    const Case cases[] = {
        {30, 120, 0.25, "0:30", "\u22121:30"},
        {10, 0, 0.0, "0:10", "\u22120:00"},     // duration not read yet
        {130, 120, 1.0, "2:10", "\u22120:00"},  // past the end
        {0, 3725, 0.0, "0:00", "\u22121:02:05"},
        // Part of a second still to play counts as a second.
        {127.5, 128, 0.99609375, "2:07", "\u22120:01"},
        {0.5, 128, 0.00390625, "0:00", "\u22122:08"},
    };
    for (const Case& c : cases) {
        harness.tick(at(0, c.position, c.duration));
        EXPECT_DOUBLE_EQ(panel.progress(), c.fraction) << c.position << "/" << c.duration;
        EXPECT_EQ(panel.elapsedText(), c.elapsed);
        EXPECT_EQ(panel.remainingText(), c.remaining);
    }
    // The minus sign is U+2212, not a hyphen.
    EXPECT_FALSE(panel.remainingText().contains(QLatin1Char('-')));
}

TEST_F(TrayPlayerTest, FormatBadgeColourFollowsTheQualityAndAirPlayAddsItsBadge) {
    // The helper marks only FLAC and ALAC as lossless, so both DSD flags are set by hand.
    Track dsd = track("Dsd", "DSD", 2822400, 1);
    dsd.isDSD = true;
    dsd.lossless = true;
    Track lossy = track("Lossy", "MP3", 44100, 0);
    lossy.bitrate = 320;
    struct Case {
        Track track;
        QColor color;
    };
    // One case for each colour: DSD has its own even though it is also lossless, lossy is muted,
    // and the two FLAC tracks differ only in resolution, 24/96 against 16/44.1.
    const Case cases[] = {
        {dsd, Theme::dsd()},
        {lossy, Theme::muted()},
        {track("Hi", "FLAC", 96000, 24), Theme::accent()},
        {track("Cd", "FLAC", 44100, 16), Theme::info()},
    };
    for (const Case& c : cases) {
        queueAndPlay({c.track}, at(0, 1, 100));
        EXPECT_EQ(panel.formatColor(), c.color) << c.track.formatLabel();
    }
    EXPECT_FALSE(panel.showsAirPlay());

    // One renderer serves all three kinds. It is taken off the player at the end of each round, so
    // the next kind is always set on a player without a renderer.
    const auto renderer = std::make_shared<test::RecordingRenderer>();
    const std::pair<const char*, bool> kinds[] = {{"AirPlay", true}, {"Cast", false}, {"UPnP", false}};
    for (const auto& [kind, shown] : kinds) {
        renderer->kind = kind;
        player.setRenderer(renderer);
        harness.tick(at(0, 2, 100));
        EXPECT_EQ(panel.showsAirPlay(), shown) << kind;
        player.setRenderer(nullptr);
    }
}

TEST_F(TrayPlayerTest, TransportButtonsDriveThePlayer) {
    queueAndPlay({track("A"), track("B"), track("C")}, at(0, 5, 120));
    EXPECT_EQ(panel.symbol(C::playPause), "pause.fill");
    // Forgets the commands sent while the queue was started, so the last one checked below can
    // only come from the click.
    harness.engine->commands.clear();
    panel.control(C::playPause)->click();
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::pause(true));
    // The engine here is scripted and doesn't pause by itself; the test has to report the paused
    // state before the button can be expected to show play.
    harness.tick(at(0, 5, 120, true));
    EXPECT_EQ(panel.symbol(C::playPause), "play.fill");

    harness.engine->commands.clear();
    panel.control(C::next)->click();
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::play(1, 0));

    EXPECT_EQ(panel.tint(C::shuffle), Theme::muted());
    panel.control(C::shuffle)->click();
    EXPECT_TRUE(player.shuffle());
    EXPECT_EQ(panel.tint(C::shuffle), Theme::accent());

    // Repeat cycles off → all → one → off, stored by the player.
    struct Step {
        RepeatMode mode;
        std::string symbol;
        QColor tint;
    };
    EXPECT_EQ(panel.symbol(C::repeat), "repeat");
    EXPECT_EQ(panel.tint(C::repeat), Theme::muted());
    // "All" and "off" share the same symbol, so only the tint tells them apart; checking the
    // symbol alone would miss a mix-up.
    const Step steps[] = {{RepeatMode::all, "repeat", Theme::accent()},
                          {RepeatMode::one, "repeat.1", Theme::accent()},
                          {RepeatMode::off, "repeat", Theme::muted()}};
    for (const Step& s : steps) {
        panel.control(C::repeat)->click();
        EXPECT_EQ(player.repeatMode(), s.mode);
        EXPECT_EQ(panel.symbol(C::repeat), s.symbol);
        EXPECT_EQ(panel.tint(C::repeat), s.tint);
    }
}

TEST_F(TrayPlayerTest, HeartTogglesTheFavouriteInThePlayStatistics) {
    const Track t = track("Alice");
    queueAndPlay({t}, at(0, 5, 120));
    // The favourite is switched three times in this test, on by the button, off directly in the
    // statistics and on again by the button, so it ends as a favourite with a change still to be
    // saved.
    panel.control(C::favorite)->click();
    EXPECT_TRUE(harness.stats->isFavorite(t.path));
    EXPECT_EQ(panel.symbol(C::favorite), "heart.fill");
    EXPECT_EQ(panel.tint(C::favorite), Theme::bad());
    // A change made elsewhere (the track table, the API) shows here too.
    harness.stats->toggleFavorite(t.path);
    EXPECT_EQ(panel.symbol(C::favorite), "heart");
    EXPECT_EQ(panel.tint(C::favorite), Theme::muted());
    panel.control(C::favorite)->click();
    EXPECT_TRUE(harness.stats->isFavorite(t.path));
    // The statistics are saved after their delay.
    harness.clock.advance(PlayStats::kSaveDelay);
    EXPECT_TRUE(harness.stats->saveIfDue());
}

TEST_F(TrayPlayerTest, StatusTicksUpdateOnlyThePositionRow) {
    panel.show();
    queueAndPlay({track("A"), track("B")}, at(0, 0, 120));
    // Both counters are read after the track has started, because starting it refreshes the panel
    // too; only what the ticks add is compared.
    const int refreshes = panel.refreshes();
    const int updates = panel.positionUpdates();
    // Two seconds of the player's 20 Hz status.
    for (int i = 1; i <= 40; ++i) {
        harness.clock.advance(Player::kTickSeconds);
        harness.tick(at(0, i * Player::kTickSeconds, 120));
        // Lets queued work run on every round, so a full refresh that had been put off would still
        // be counted.
        QApplication::processEvents();
    }
    // Forty ticks at 20 a second make 2 s: forty position updates, no full refresh, and an elapsed
    // time of 0:02. Refreshing everything here would redo the texts and buttons twenty times a
    // second.
    EXPECT_EQ(panel.refreshes(), refreshes);
    EXPECT_EQ(panel.positionUpdates(), updates + 40);
    EXPECT_EQ(panel.elapsedText(), "0:02");
    // The next entry is a published change: the whole panel follows it.
    harness.tick(at(1, 0, 120));
    EXPECT_GT(panel.refreshes(), refreshes);
    EXPECT_EQ(panel.titleText(), "B");
}

TEST_F(TrayPlayerTest, WindowButtonsOpenTheWindowsAndQuit) {
    // The panel opens nothing itself: it passes a window's id to the first callback and calls the
    // second to quit, so here the ids are collected and the quits counted without ending the test
    // program.
    panel.control(C::openMain)->click();
    panel.control(C::openPlayer)->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"main", "player-full"}));
    EXPECT_EQ(quits, 0);
    panel.control(C::quit)->click();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(panel.control(C::openMain)->text(), "Abrir Quavel");
    EXPECT_EQ(panel.control(C::openPlayer)->text(), "Reproductor");
    EXPECT_EQ(panel.control(C::quit)->text(), "Salir");
}

// Not a check: the panel empty and playing, for review.
TEST_F(TrayPlayerTest, Screenshots) {
    panel.show();
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(panel, "menubar_player_empty").isEmpty());
    Track t = track("Gloria's Step (take 2) — a title long enough to need a second line and more");
    queueAndPlay({t, track("B")}, at(0, 83, 365));
    harness.stats->toggleFavorite(t.path);
    player.setRepeatMode(RepeatMode::one);
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(panel, "menubar_player_playing").isEmpty());
    // The light appearance, taken while the panel is open.
    Theme::setDark(false);
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(panel, "menubar_player_light").isEmpty());
    // Stopped with the queue kept, in both appearances.
    harness.tick(CoreStatus{});
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(panel, "menubar_player_stopped_light").isEmpty());
    // The theme is shared by the whole process, so besides giving the last picture this leaves the
    // dark appearance on for the tests that follow.
    Theme::setDark(true);
    QApplication::processEvents();
    EXPECT_FALSE(test::saveScreenshot(panel, "menubar_player_stopped").isEmpty());
}

}  // namespace
}  // namespace quavel
