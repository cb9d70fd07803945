// The inspector on the real engine and the real ALSA path: a generated FLAC
// plays through a recording `file` PCM, and the signal tab, the output cards
// and the queue tab show what the player really does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <functional>

#include "Library/ArtworkStore.h"
#include "Network/NetworkDiscovery.h"
#include "Player/Player.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/QueueView.h"
#include "UI/Inspector/StageView.h"
#include "UI/Inspector/VerdictHero.h"
#include "support/AlsaCaptureDevices.h"
#include "support/RealPlayerStores.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Flattens a stage to its texts so that a whole stage can be compared at once; an extra or missing
// line then fails too.
std::vector<std::string> texts(const PathStage& stage) {
    std::vector<std::string> out;
    for (const PathLine& l : stage.lines) out.push_back(l.text);
    return out;
}

TEST(InspectorPlayback, SignalAndQueueFollowTheRealPlayer) {
    test::ScopedLanguage spanish{"es"};
    const std::string captures = test::makeTempDir("inspcaptures");
    const std::string dir = test::makeTempDir("inspplay");
    test::writeCaptureDevices(captures);
    Track t = test::noiseFlacTrack(dir, 1, 6);
    t.artist = "Quavel";
    t.album = "Pruebas";

    // The player gets plain pointers into these stores, so they are declared before it and outlive
    // it.
    test::RealPlayerStores stores(dir);
    // Stored before the player is built, so the choice of output is already there when the player
    // looks for its device.
    stores.settings.set("deviceUID", "quaveltest");
    PlayerParts parts;
    parts.settings = &stores.settings;
    parts.queueStore = &stores.queueStore;
    parts.stats = &stores.stats;
    parts.listeningLog = &stores.log;
    parts.radio = &stores.radio;
    parts.deviceEvents = std::make_unique<test::NoDeviceEvents>();
    Player player(std::move(parts));
    // The checks below read the current device's name through the optional, so the test stops here
    // if the devices were not listed or none was chosen.
    ASSERT_TRUE(test::devicesListed(player));
    ASSERT_TRUE(player.currentDevice().has_value());

    // Empty sources: the discovery has nothing to search with, and the output cards depend on the
    // local devices.
    NetworkDiscovery discovery(NetworkDiscovery::Sources{});
    ArtworkStore covers(test::makeTempDir("inspcovers"));
    StateBox<InspectorTab> tab{InspectorTab::signal};
    InspectorView::Sources sources;
    sources.radio = &stores.radio;
    sources.covers = &covers;
    sources.signal.outputs = {&stores.settings, &discovery, {}};
    InspectorView view(player, tab, sources);
    view.resize(380, 1200);
    view.show();
    // The cast gives null if the view shows another tab's content, hence the assert before the
    // pointer is used.
    auto* signal = qobject_cast<SignalPathView*>(view.content());
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->hero()->title(), "En reposo");
    EXPECT_EQ(texts(signal->model().stages[3]), std::vector<std::string>{"Inactivo"});

    player.play({t}, 0);
    // A position past 0.3 s shows that audio is really moving, not just that playback was
    // requested. The wait runs the event loop, so the view gets its updates meanwhile, and gives
    // up after 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.live().status().playing && player.live().status().position > 0.3; }, 10000));
    const SignalPathModel& m = signal->model();
    // The exact verdict is left open; it must only have left the idle state.
    EXPECT_NE(m.verdict, Verdict::idle);
    EXPECT_EQ(m.stages[0].lines[0].text, "t1.flac");
    EXPECT_EQ(m.stages[0].lines[2].text, "FLAC · 44,1 kHz · 16 bits");
    // The same stage that read "Inactivo" before playback now gives the engine's format.
    EXPECT_EQ(m.stages[3].lines[0].text, "Float32 · 44,1 kHz · 2 canales");
    EXPECT_EQ(m.stages[4].lines[0].text, player.currentDevice()->name);
    EXPECT_TRUE(signal->diagnostics()->isVisible());
    ASSERT_NE(signal->outputs()->card("quaveltest"), nullptr);
    EXPECT_TRUE(signal->outputs()->card("quaveltest")->fields().active);
    test::saveScreenshot(view, "inspector_signal_real_player");

    // Changing the tab swaps the content, so the view is asked for it again instead of reusing the
    // signal pointer.
    tab.set(InspectorTab::queue);
    auto* queue = qobject_cast<QueueView*>(view.content());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->currentRow(), 0);
    // Only the start is compared: "0:0" accepts any length under ten seconds.
    EXPECT_TRUE(queue->summaryText().startsWith("1 pista · 0:0"));
    // Stops playback while the view, the stores and the discovery still exist.
    player.shutdown();
}

}  // namespace
}  // namespace quavel
