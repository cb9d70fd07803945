// The mini player over a real Player on a scripted engine: texts with and
// without a track, the codec tag's source, a long title shrinking before it
// is cut, the volume in fixed mode, the metal picture's fallback, the gear and
// the transport, status ticks that repaint only the seek bar, and screenshots.

#include "UI/Kit/GoldSlider.h"
#include "UI/Kit/VerdictLight.h"
#include "UI/Kit/VolumeSlider.h"
#include "UI/Meters/CassetteDeck.h"
#include "UI/PlayerViews/GoldSeekBar.h"
#include "UI/PlayerWindows/PlayerMiniView.h"
#include "UI/PlayerWindows/WindowFixture.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using test::windowTrack;

class PlayerMiniViewTest : public test::WindowTest {
protected:
    std::vector<std::string> opened;
    PlayerMiniView mini{player, {[this](const std::string& id) { opened.push_back(id); }, &covers}};

    void show() {
        mini.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
        mini.deck()->ticker().stop();
    }
};

TEST_F(PlayerMiniViewTest, NothingPlaying) {
    EXPECT_EQ(mini.titleText(), "Quavel");
    EXPECT_EQ(mini.artistText(), "Elige un disco para empezar");
    EXPECT_EQ(mini.albumText(), " ");
    EXPECT_EQ(mini.codecTag(), QStringList{"\u2014"});
    EXPECT_EQ(mini.formatTag(), QStringList{"\u2014"});
    EXPECT_EQ(mini.verdict()->verdict(), Verdict::idle);
    EXPECT_EQ(mini.size(), QSize(1120, 384));
}

TEST_F(PlayerMiniViewTest, TheSourceNamesTheCodec) {
    player.play({windowTrack("Gloria's Step", 44100, 16, "ALAC")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 0));  // loading: no source yet
    EXPECT_EQ(mini.titleText(), "Gloria's Step");
    EXPECT_EQ(mini.artistText(), "Bill Evans Trio");
    EXPECT_EQ(mini.albumText(), "Sunday at the Village Vanguard");
    EXPECT_EQ(mini.codecTag(), QStringList{"ALAC"});  // no source yet: the track's codec
    CoreStatus s = status(0, 1);
    s.source = SourceFormat{"flac", 44100, 16, 2, false, true};
    harness.tick(s);
    EXPECT_EQ(mini.codecTag(), QStringList{"FLAC"});
    EXPECT_EQ(mini.formatTag(), QStringList{"16/44.1"});
}

TEST_F(PlayerMiniViewTest, ALongTitleShrinksBeforeItIsCut) {
    show();
    play({windowTrack("Short")}, 0);
    QApplication::processEvents();
    EXPECT_EQ(mini.titleSize(), 26);
    play({windowTrack("My Foolish Heart (take 2, previously unissued, from the evening set)")}, 0);
    QApplication::processEvents();
    EXPECT_EQ(mini.titleSize(), 19);  // 70 % of 26, rounded up to a whole pixel
}

TEST_F(PlayerMiniViewTest, FixedVolumeDisablesTheSlider) {
    player.setVolumeMode(VolumeMode::fixed);
    EXPECT_FALSE(mini.volume()->isEnabled());
    player.setVolumeMode(VolumeMode::device);
    EXPECT_TRUE(mini.volume()->isEnabled());
}

TEST_F(PlayerMiniViewTest, MetalPictureFallsBack) {
    QImage dark(4, 4, QImage::Format_RGB32);
    dark.fill(Qt::darkGray);
    std::vector<QString> asked;
    const QImage chosen = PlayerMiniView::chooseSteel([&](const QString& name) {
        asked.push_back(name);
        return name == "metal-dark" ? dark : QImage();
    });
    EXPECT_EQ(asked, (std::vector<QString>{"metal-steel", "metal-dark"}));
    EXPECT_EQ(chosen, dark);
    EXPECT_TRUE(PlayerMiniView::chooseSteel([](const QString&) { return QImage(); }).isNull());
    EXPECT_FALSE(PlayerMiniView::steel().isNull());  // the program ships the steel
}

TEST_F(PlayerMiniViewTest, GearAndTransport) {
    play({windowTrack("A"), windowTrack("B")}, 50);
    show();
    QTest::mouseClick(mini.gearButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"settings"});
    harness.engine->commands.clear();
    QTest::mouseClick(mini.nextButton(), Qt::LeftButton);
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::play(1, 0));
    harness.tick(status(1, 10));
    harness.engine->commands.clear();
    QTest::mouseClick(mini.playButton(), Qt::LeftButton, {}, mini.playButton()->rect().center());
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::pause(true));
}

TEST_F(PlayerMiniViewTest, TicksRepaintOnlyTheSeekBar) {
    play({windowTrack("A")}, 0);
    show();
    test::settlePaints();
    const int refreshes = mini.refreshes();
    const auto log = runTicks();
    EXPECT_EQ(mini.refreshes(), refreshes);
    // The 40 ticks move the knob by a few pixels and the clock by two seconds:
    // only those steps repaint, not every tick.
    const int paints = livePaints(log, mini.liveWidgets());
    EXPECT_GE(paints, 2);
    EXPECT_LT(paints, 40);
    EXPECT_EQ(mini.seekBar()->leftText(), "0:02");
}

TEST_F(PlayerMiniViewTest, Screenshots) {
    show();
    test::settlePaints();
    test::saveScreenshot(mini, "mini-player-idle");
    play({windowTrack("Gloria's Step")}, 83);
    test::settlePaints();
    test::saveScreenshot(mini, "mini-player-playing");
}

}  // namespace
}  // namespace quavel
