// The tray icon on a real Player: its fill follows playback, a desktop
// without a tray gets none, and the panel's window buttons reach the shell.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSystemTrayIcon>

#include "App/PlayerLink.h"
#include "App/TrayIcon.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "Player/PlayerHarness.h"
#include "UI/Shell/TrayLabel.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Counts the pixels more than half opaque: alpha 129 counts, 128 does not. Colour plays no part,
// so the number measures the area of the glyph's shape.
int ink(const QIcon& icon) {
    const QImage image = icon.pixmap(QSize(TrayLabel::kPixelSize, TrayLabel::kPixelSize)).toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y).alpha() > 128;
    return n;
}

// Rendered at the same fixed size each time, so two pictures compare equal only when they match
// pixel by pixel.
QImage picture(const QIcon& icon) {
    return icon.pixmap(QSize(TrayLabel::kPixelSize, TrayLabel::kPixelSize)).toImage();
}

TEST(TrayIconTest, TheLoudspeakerIsFilledOnlyWhilePlaying) {
    test::PlayerHarness harness;
    Player& player = harness.start();
    // Declared before the tray, which holds on to both the settings and the player while it lives:
    // locals are destroyed in reverse order, so the tray goes first.
    auto settings = std::make_unique<Settings>(test::makeTempDir("tray") + "/settings.json");
    // The last argument answers for the desktop that a tray is there, so the test does not depend
    // on the machine it runs on.
    TrayIcon tray(*settings, &player, {}, [] { return true; });
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.label().symbol(), "hifispeaker");
    // Taken before anything plays; the paused and the stopped icon are compared with it below.
    const QImage outline = picture(tray.icon()->icon());

    player.play({test::pathTrack("/m/a.flac")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 1.0));
    EXPECT_EQ(tray.label().symbol(), "hifispeaker.fill");
    const QImage filled = picture(tray.icon()->icon());
    EXPECT_NE(filled, outline);

    harness.tick(test::PlayerHarness::playing(0, 1.0, true));  // paused
    EXPECT_EQ(tray.label().symbol(), "hifispeaker");
    EXPECT_EQ(picture(tray.icon()->icon()), outline);
    // Plays again first, so that the stop starts from the filled icon. Straight after the pause
    // the outline would already be there and the next check would prove nothing.
    harness.tick(test::PlayerHarness::playing(0, 1.1));
    harness.tick(CoreStatus{});  // stopped
    EXPECT_EQ(picture(tray.icon()->icon()), outline);
}

// Works on the label alone, without a tray icon, and compares how much each glyph covers.
TEST(TrayIconTest, OutlineAndFilledSpeakersDiffer) {
    // The outline is the filled glyph's contour: less ink, but some.
    test::PlayerHarness harness;
    Player& player = harness.start();
    TrayLabel label(&player);
    const int outline = ink(label.icon());
    player.play({test::pathTrack("/m/a.flac")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 1.0));
    // If the label had missed the playback, both counts would come from the same glyph.
    ASSERT_TRUE(label.playing());
    const int filled = ink(label.icon());
    // The first bound rules out a blank icon, the second a difference of a few edge pixels: an
    // outline of 100 pixels needs a filled glyph of at least 121.
    EXPECT_GT(outline, 20);
    EXPECT_GT(filled, outline + 20);

    // Not a check: both icons side by side at tray size, for review.
    QImage both(2 * TrayLabel::kPixelSize + 12, TrayLabel::kPixelSize + 8, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the icons leave their transparent parts to whatever
    // is beneath.
    both.fill(QColor(40, 40, 40));
    QPainter p(&both);
    // Drawn before the next tick, because the label's icon follows the player: playing on the
    // left, paused on the right.
    p.drawImage(QPoint(4, 4), picture(label.icon()));
    harness.tick(test::PlayerHarness::playing(0, 1.0, true));
    // A margin of 4, the first icon and a gap of 4 come before it, which leaves 4 at the right
    // edge.
    p.drawImage(QPoint(TrayLabel::kPixelSize + 8, 4), picture(label.icon()));
    // Painting has to end before the image is read for scaling.
    p.end();
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(both.scaled(both.size() * 4)));
    shown.resize(shown.sizeHint());
    EXPECT_FALSE(test::saveScreenshot(shown, "tray_icon_playing_and_paused").isEmpty());
}

TEST(TrayIconTest, WithoutATrayTheProgramRunsOnWithoutTheIcon) {
    test::PlayerHarness harness;
    PlayerLink link(harness.start());
    test::ShellFixture shell(&link, /*trayAvailable=*/false);
    TrayIcon& tray = shell.app->tray();
    // The user's wish and the icon are separate: the wish stays true while no icon exists.
    EXPECT_TRUE(tray.wanted());
    EXPECT_EQ(tray.icon(), nullptr);
    // Turning the setting off and on again must not bring up an icon either.
    shell.settings->set("menuBarIcon", false);
    shell.settings->set("menuBarIcon", true);
    EXPECT_EQ(tray.icon(), nullptr);
    QWidget* main = shell.launch();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
}

TEST(TrayIconTest, PanelOpensTheMainWindowAndClosesItself) {
    test::PlayerHarness harness;
    PlayerLink link(harness.start());
    test::ShellFixture shell(&link);
    TrayIcon& tray = shell.app->tray();
    // Nothing has launched the main window yet, so the one found after the click was opened by the
    // button.
    ASSERT_EQ(shell.app->windows().window("main"), nullptr);
    tray.togglePanel();
    ASSERT_NE(tray.panel(), nullptr);
    EXPECT_TRUE(tray.panel()->isVisible());
    tray.panel()->control(TrayPlayer::Control::openMain)->click();
    QWidget* main = shell.app->windows().window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    QApplication::processEvents();
    // Either outcome counts as closed: the panel destroyed, or kept but hidden.
    EXPECT_TRUE(tray.panel() == nullptr || !tray.panel()->isVisible());

    // Open already: brought forward, no second window.
    tray.togglePanel();
    tray.panel()->control(TrayPlayer::Control::openMain)->click();
    EXPECT_EQ(shell.app->windows().window("main"), main);
    int mains = 0;
    // Counts the real top-level widgets, since the registry's single pointer per id would not
    // reveal a second window.
    for (QWidget* w : QApplication::topLevelWidgets()) mains += w->objectName() == "main" && w->isVisible();
    EXPECT_EQ(mains, 1);

    // The click before closed the panel, so this toggle opens it again.
    tray.togglePanel();
    tray.panel()->control(TrayPlayer::Control::openPlayer)->click();
    ASSERT_NE(shell.app->windows().window("player-full"), nullptr);
    EXPECT_TRUE(shell.app->windows().window("player-full")->isVisible());
}

}  // namespace
}  // namespace quavel
