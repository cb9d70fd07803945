// The full player on the real engine and the real ALSA path: three generated
// FLAC tracks play through a recording `file` PCM; the transport bar's
// play/pause and next, a drag of the centre's seek bar and a click on an
// up-next row drive the player, and the window follows what it plays.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <chrono>
#include <functional>

#include "Library/ArtworkStore.h"
#include "Player/Player.h"
#include "UI/Kit/GoldSlider.h"
#include "UI/PlayerViews/GoldSeekBar.h"
#include "UI/PlayerWindows/FullPlayerBottomBar.h"
#include "UI/PlayerWindows/FullPlayerCentre.h"
#include "UI/PlayerWindows/PlayerFullView.h"
#include "UI/PlayerWindows/SignalPathColumn.h"
#include "UI/PlayerWindows/UpNextCard.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/RealPlayerStores.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using B = FullPlayerBottomBar::Control;

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(FullPlayerPlayback, ControlsDriveTheRealPlayer) {
    const std::string captures = test::makeTempDir("fullcaptures");
    const std::string dir = test::makeTempDir("fullplay");
    test::writeCaptureDevices(captures);
    std::vector<Track> tracks;
    for (int64_t id = 1; id <= 3; ++id) {
        Track t = test::noiseFlacTrack(dir, id, 8);
        t.artist = "Quavel";
        t.album = "Pruebas";
        tracks.push_back(t);
    }

    test::RealPlayerStores stores(dir);
    stores.settings.set("deviceUID", "quaveltest");
    Player player(stores.playerParts());
    ASSERT_TRUE(test::devicesListed(player));
    ASSERT_TRUE(player.currentDevice().has_value());

    ArtworkStore covers(test::makeTempDir("fullcovers"));
    PlayerFullView::Parts viewParts;
    viewParts.settings = &stores.settings;
    viewParts.covers = &covers;
    viewParts.outputs.discovered = [] { return std::vector<NetworkDevice>{}; };
    PlayerFullView view(player, std::move(viewParts));
    view.resize(1500, 940);
    view.show();
    auto status = [&] { return player.live().status(); };

    player.play(tracks, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().playing && status().position > 0.3; }, 10000));
    EXPECT_EQ(view.centre()->titleText(), "Pista 1");
    EXPECT_EQ(view.column()->steps().source.rfind("FLAC ", 0), 0u);
    EXPECT_EQ(view.column()->upNext()->rowCount(), 2u);

    FullPlayerBottomBar* bar = view.bottomBar();
    click(bar->control(B::playPause));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().paused; }, 10000));
    click(bar->control(B::playPause));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().playing && !status().paused; }, 10000));

    click(bar->control(B::next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().index == 1 && status().position > 0.2; }, 10000));
    EXPECT_EQ(view.centre()->titleText(), "Pista 2");
    EXPECT_EQ(view.column()->upNext()->rowCount(), 1u);

    // A drag of the seek bar to three quarters seeks to 6 s, once, when it ends.
    GoldSlider* slider = view.centre()->seekBar()->slider();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
    QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().position >= 5.0 && status().position < 7.5; }, 10000));
    EXPECT_EQ(status().index, 1);

    // The up-next row of the third track jumps to it.
    click(view.column()->upNext()->row(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().index == 2 && status().position > 0.2; }, 10000));
    EXPECT_EQ(view.centre()->titleText(), "Pista 3");
    EXPECT_TRUE(view.column()->upNext()->showsEmptyText());
    player.shutdown();
}

}  // namespace
}  // namespace quavel
