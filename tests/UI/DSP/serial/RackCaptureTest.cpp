// The rack on the real player, engine and ALSA path: each edit made through
// the rack's own controls is heard in what the recording `file` PCM captures
// when a track of noise plays next.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "Player/Player.h"
#include "UI/DSP/DSPRackView.h"
#include "UI/DSP/LabeledSlider.h"
#include "UI/DSP/ModuleCard.h"
#include "UI/DSP/ModuleEditor.h"
#include "UI/DSP/RackSwitch.h"
#include "UI/Kit/GoldSlider.h"
#include "support/AlsaCaptureDevices.h"
#include "support/CapturedLevels.h"
#include "support/RealPlayerStores.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

using test::Levels;
using test::capturedLevels;

// Gives null when no entry has exactly this text. The steps below ask for the Spanish labels and
// trigger the result directly, so they depend on the language in effect.
QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Goes from the kind to the module's id in the current chain and from there to the card. The steps
// call it afresh each time because modules are added, moved and removed between them. With two
// modules of a kind the first is found; with none the result is null.
ModuleCard* cardOf(DSPRackView& rack, DSPKind kind) {
    const DSPChain chain = rack.editor().chain();
    for (const DSPModule& m : chain.modules)
        if (m.kind == kind) return rack.card(m.id);
    return nullptr;
}

TEST(RackCapture, EditsInTheRackAreHeardInTheCapture) {
    const std::string captures = test::makeTempDir("rackcaptures");
    const std::string dir = test::makeTempDir("rackplay");
    // The capture devices are written before the player exists, so that they are there when it
    // lists its outputs.
    test::writeCaptureDevices(captures);
    const Track track = test::noiseFlacTrack(dir, 1, 1.0);

    test::RealPlayerStores stores(dir);
    stores.settings.set("deviceUID", "quaveltest");
    Player player(stores.playerParts(false));
    ASSERT_TRUE(test::devicesListed(player));
    ASSERT_TRUE(player.currentDevice().has_value());
    // Declared after the player it refers to, so it is destroyed first.
    DSPRackView rack(player, {});
    rack.resize(360, 900);
    rack.show();

    auto play = [&]() -> Levels {
        player.play({track}, 0);
        // The player may still report that it is not playing just after play(), so waiting for
        // that alone could end at once. The flag stays set once playback has passed position 0.2,
        // and only then does a stop count as the end of the track.
        bool started = false;
        if (!test::tickUntil(player, [&] {
                started = started || (player.live().status().playing && player.live().status().position > 0.2);
                return started && !player.live().status().playing;
            })) {
            // An ASSERT cannot be used in a lambda that returns a value, so the failure is
            // recorded and empty levels are returned.
            ADD_FAILURE() << "the track did not play to its end";
            return {};
        }
        return capturedLevels(captures);
    };

    // The default chain's two modules go first, deleted from their cards.
    while (!rack.cards().empty()) action(rack.cards()[0]->actionsMenu(), "Eliminar")->trigger();
    // The chain must be empty here, because the next recording is the reference for all the steps.
    ASSERT_TRUE(player.chain().modules.empty());
    const Levels flat = play();
    // The reference must be loud enough for a fall of more than 80 dB below it to mean that a
    // channel was silenced.
    ASSERT_GT(flat.left, -20);
    ASSERT_GT(flat.right, -20);

    // Both serve as markers in the table. For silence the check uses its own limit of −80 dB,
    // while the audible value is also the limit that the level has to exceed.
    constexpr double kSilent = -200, kAudible = -30;
    struct Step {
        const char* name;
        std::function<void()> edit;
        // Expected, in dB relative to the flat level: kSilent for nothing at
        // all, kAudible for some sound well below the flat level.
        double left, right;
    };
    // The steps build on each other and cannot be reordered: each one edits the chain that the
    // step before it left. The preamp's −6 dB, for example, goes away while the rack is off and is
    // back on the left in the balance step, until the preamp is removed.
    const std::vector<Step> steps = {
        {"add a preamp and set −6 dB", [&] {
             rack.addModule(DSPKind::preamp);
             ModuleCard* c = cardOf(rack, DSPKind::preamp);
             emit c->editor()->sliders()[0]->slider()->valueChanged(-6.0);
         }, -6, -6},
        {"switch the preamp off", [&] { cardOf(rack, DSPKind::preamp)->enableSwitch()->click(); }, 0, 0},
        {"switch it on, the whole rack off", [&] {
             cardOf(rack, DSPKind::preamp)->enableSwitch()->click();
             rack.masterSwitch()->click();
         }, 0, 0},
        {"rack on again, balance fully left", [&] {
             rack.masterSwitch()->click();
             rack.addModule(DSPKind::balance);
             emit cardOf(rack, DSPKind::balance)->editor()->sliders()[0]->slider()->valueChanged(-1.0);
         }, -6, kSilent},
        {"remove the preamp", [&] { action(cardOf(rack, DSPKind::preamp)->actionsMenu(), "Eliminar")->trigger(); },
         0, kSilent},
        {"crossfeed after the balance feeds the right", [&] { rack.addModule(DSPKind::crossfeed); }, kAudible, kAudible},
        {"moved before the balance, the right is silent again", [&] {
             action(cardOf(rack, DSPKind::crossfeed)->actionsMenu(), "Subir")->trigger();
         }, kAudible, kSilent},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.edit();
        QApplication::processEvents();
        const Levels got = play();
        auto check = [&](double got, double expected) {
            if (expected == kSilent) EXPECT_LT(got, -80);
            else if (expected == kAudible) EXPECT_GT(got, kAudible);
            else EXPECT_NEAR(got, expected, 0.3);
        };
        // Levels are in dB, so subtracting the reference gives the change made by the chain: −10
        // flat and −16 now is −6, accepted within 0.3.
        check(got.left - flat.left, s.left);
        check(got.right - flat.right, s.right);
    }
    // Stops the player while the rack and the stores it was built from still exist.
    player.shutdown();
}

}  // namespace
}  // namespace quavel
