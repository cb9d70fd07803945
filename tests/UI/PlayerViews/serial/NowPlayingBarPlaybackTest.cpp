// The now-playing bar and the output picker on the real engine and the real
// ALSA path: two generated FLAC tracks play through recording `file` PCMs;
// the bar's play/pause, next and waveform seek and the picker's device
// choice drive the player, and the waveform is the store's outline of the
// playing file.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>

#include "Library/WaveformStore.h"
#include "Player/Player.h"
#include "Library/ArtworkStore.h"
#include "UI/PlayerViews/NowPlayingBar.h"
#include "UI/PlayerViews/OutputPicker.h"
#include "UI/PlayerViews/WaveformBar.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/RealPlayerStores.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;
using C = NowPlayingBar::Control;

Track flacTrack(const std::string& dir, int64_t id, double seconds) {
    Track t = test::noiseFlacTrack(dir, id, seconds);
    t.artist = "Quavel";
    t.album = "Pruebas";
    return t;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

TEST(NowPlayingBarPlayback, ControlsDriveTheRealPlayer) {
    const std::string captures = test::makeTempDir("barcaptures");
    const std::string dir = test::makeTempDir("barplay");
    test::writeCaptureDevices(captures);
    const std::vector<Track> tracks = {flacTrack(dir, 1, 8), flacTrack(dir, 2, 8)};

    test::RealPlayerStores stores(dir);
    stores.settings.set("deviceUID", "quaveltest");
    PlayerParts parts;
    parts.settings = &stores.settings;
    parts.queueStore = &stores.queueStore;
    parts.stats = &stores.stats;
    parts.listeningLog = &stores.log;
    parts.radio = &stores.radio;
    parts.deviceEvents = std::make_unique<test::NoDeviceEvents>();
    Player player(std::move(parts));
    ASSERT_TRUE(test::devicesListed(player));
    ASSERT_TRUE(player.currentDevice().has_value());

    ArtworkStore covers(test::makeTempDir("barcovers"));
    WaveformStore waves(dir + "/waves");
    StateBox<bool> inspector{false};
    StateBox<InspectorTab> tab{InspectorTab::signal};
    StateBox<std::optional<DrawerTab>> drawer{std::nullopt};
    NowPlayingBar bar(player, {&inspector, &tab, &drawer, &stores.settings, {}}, nullptr, &waves, &covers);
    bar.resize(1240, NowPlayingBar::kHeight);
    bar.show();
    auto status = [&] { return player.live().status(); };

    player.play(tracks, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().playing && status().position > 0.3; }, 10000));
    EXPECT_EQ(bar.titleText(), "Pista 1");
    EXPECT_EQ(bar.symbol(C::playPause), "pause.fill");
    // The waveform shows the store's outline of the playing file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !waves.peaks().empty(); }, 10000));
    EXPECT_EQ(waves.path(), tracks[0].path);

    click(bar.control(C::playPause));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().paused; }, 10000));
    EXPECT_EQ(bar.symbol(C::playPause), "play.fill");
    click(bar.control(C::playPause));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().playing && !status().paused; }, 10000));

    click(bar.control(C::next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().index == 1 && status().position > 0.2; }, 10000));
    EXPECT_EQ(bar.titleText(), "Pista 2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return waves.path() == tracks[1].path && !waves.peaks().empty(); }, 10000));

    // A click three eighths along the waveform seeks to 3 s, on release.
    WaveformBar* wave = bar.waveform();
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(wave->width() * 3 / 8, wave->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().position >= 2.9 && status().position < 4.5; }, 10000));

    // The output picker moves playback to the 32-bit recorder.
    OutputPicker picker(player);
    QMenu* menu = picker.rebuild();
    QAction* recorder32 = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Quavel test capture 32") recorder32 = a;
    ASSERT_NE(recorder32, nullptr) << "the S32 recorder is listed";
    recorder32->trigger();
    EXPECT_EQ(player.deviceUID(), "quaveltest32");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().output.deviceUID == "quaveltest32" && status().position > 3.2; }, 10000));
    // The status names the chosen output at once; the recorder takes the
    // stream once the engine has opened it there.
    const std::string capture = captures + "/c32_44100_S32_LE_2.raw";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(capture); }, 10000));
    player.shutdown();
}

}  // namespace
}  // namespace quavel
