// The tower on the real player, engine and ALSA path: the CD unit's PLAY
// and EJECT, the input selector and the volume wheel driven on the canvas,
// and the equaliser's faders heard in what the recording `file` PCM
// captures.

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Library/Library.h"
#include "Player/Player.h"
#include "Player/Tower/TowerModel.h"
#include "Stores/PlaylistStore.h"
#include "UI/Tower/CDModule.h"
#include "UI/Tower/EQModule.h"
#include "UI/Tower/HiFiTowerView.h"
#include "UI/Tower/PreampModule.h"
#include "UI/Tower/TowerAlbumPicker.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerFader.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerSelector.h"
#include "UI/Tower/TowerVolumeWheel.h"
#include "UI/Tower/Silk.h"
#include "support/AlsaCaptureDevices.h"
#include "support/CapturedLevels.h"
#include "support/RealPlayerStores.h"
#include "support/TestEnvironment.h"
#include "../TowerCanvasDriver.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

TEST(TowerCapture, TheUnitsDriveTheRealPlayerAndTheEqualiserIsHeard) {
    const std::string captures = test::makeTempDir("towercaptures");
    const std::string dir = test::makeTempDir("towerplay");
    test::writeCaptureDevices(captures);
    Track track = test::noiseFlacTrack(dir, 1, 1.0);
    track.album = "Ruido";
    track.artist = track.albumArtist = "Quavel";

    test::RealPlayerStores stores(dir);
    stores.settings.set("deviceUID", "quaveltest");
    Player player(stores.playerParts(false));
    ASSERT_TRUE(test::devicesListed(player));
    ASSERT_TRUE(player.currentDevice().has_value());
    Library library;
    library.useRemote("Prueba");
    library.applyRemote({track});
    PlaylistStore playlists(dir + "/playlists.json", Clock::system());
    HiFiTowerView view({player, library, playlists, stores.settings, nullptr, nullptr, nullptr, {}});
    view.resize(1080, 1556);
    view.show();
    QApplication::processEvents();
    test::CanvasDriver pointer(view.canvas());
    const auto at = [](const QGraphicsItem* item, QPointF local = {19, 10}) { return item->mapToScene(local); };

    // Volume wheel: a drag to the right turns it up.
    player.vol().setVolume(0.5);
    const QPointF wheel = at(view.preamp().wheel()->knob(), {59, 59});
    pointer.drag(wheel, wheel + QPointF(130, 0));
    EXPECT_DOUBLE_EQ(player.vol().volume(), 1.0);

    // The disc: EJECT opens the chooser, the album goes in, PLAY plays it to its end.
    CDModule& cd = view.cd();
    pointer.click(at(cd.key("EJECT")));
    ASSERT_TRUE(view.model().cdPickerOpen());
    ASSERT_EQ(cd.picker()->list().rowCount(), 1);
    cd.picker()->pick(0);
    // Played to its end: stopped after it was seen playing, or after its
    // capture came to hold the track (a loaded machine may starve the
    // polling for all of the one second it plays).
    const auto playDisc = [&] {
        const auto pressed = fs::file_time_type::clock::now();
        pointer.click(at(cd.key("PLAY")));
        bool started = false;
        const bool ended = test::tickUntil(player, [&] {
            started = started || (player.live().status().playing && player.live().status().position > 0.2) ||
                      test::capturedSecondsSince(captures, pressed) >= 0.9;
            return started && !player.live().status().playing;
        });
        EXPECT_TRUE(ended) << "the disc did not play to its end";
        return test::capturedLevels(captures);
    };
    const auto flat = playDisc();
    EXPECT_EQ(view.model().input(), TowerInput::cd);
    ASSERT_GT(flat.left, -25);
    ASSERT_GT(flat.right, -25);

    // The ten left-channel faders pulled to −12 dB: the left channel is heard quieter.
    EQModule& eq = view.equaliser();
    for (int band = 0; band < 10; ++band) {
        const QPointF cap = at(eq.fader(0, band), {13, 53});
        pointer.drag(cap, cap + QPointF(0, 100));
    }
    EXPECT_DOUBLE_EQ(player.chain().tower->left[0], -12);
    const auto cut = playDisc();
    EXPECT_LT(cut.left, flat.left - 6);
    EXPECT_NEAR(cut.right, flat.right, 1.5);

    // While the disc plays, EJECT stops it and opens the tray.
    pointer.click(at(cd.key("PLAY")));
    ASSERT_TRUE(test::tickUntil(player, [&] { return player.live().status().playing; }));
    pointer.click(at(cd.key("EJECT")));
    EXPECT_TRUE(view.model().cdPickerOpen());
    EXPECT_TRUE(test::tickUntil(player, [&] { return !player.live().status().playing; }));
    view.model().setCdPickerOpen(false);

    // The selector pauses a disc that plays when another input is chosen.
    pointer.click(at(cd.key("PLAY")));
    ASSERT_TRUE(test::tickUntil(player, [&] { return player.live().status().playing; }));
    TowerSelector* selector = view.preamp().selector();
    pointer.click(selector->mapToScene(selector->labels()[0]->pos()));  // PHONO
    EXPECT_EQ(view.model().input(), TowerInput::phono);
    EXPECT_TRUE(test::tickUntil(player, [&] { return player.live().status().paused; }));
    player.shutdown();
}

}  // namespace
}  // namespace quavel
