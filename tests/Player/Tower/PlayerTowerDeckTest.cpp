/*
 * Connects the tower model to a real player through its deck and checks what comes out at the
 * engine and in the settings. Each tone edit must produce one engine configuration and be stored
 * for the current device. With no disc or tape available, the play buttons must open the choosers
 * and leave the queue empty.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Library/Library.h"
#include "Player/Tower/PlayerTowerDeck.h"
#include "Player/Tower/TowerModel.h"
#include "Player/Tower/TowerPreset.h"
#include "Stores/PlaylistStore.h"
#include "../PlayerHarness.h"
#include "TowerFakes.h"

namespace quavel {
namespace {

TEST(PlayerTowerDeck, EveryToneEditReachesTheEngineAndTheCurrentDeviceOnly) {
    test::PlayerHarness h;
    Player& player = h.start();
    Library library;
    PlaylistStore playlists(h.dir + "/playlists.json", h.clock);
    PlayerTowerDeck deck(player, library, playlists);
    TowerModel model(*h.settings, std::make_shared<test::FakeTowerTimers>());

    // Starting the player may already have sent configurations, so this count is the index of the
    // first one caused by an edit: the preset step lands there and the flat setting right after
    // it.
    const size_t configs = h.engine->configs.size();
    model.stepPreset(+1, deck);
    model.flat(deck);
    EXPECT_EQ(h.engine->configs.size(), configs + 2);
    ASSERT_TRUE(h.engine->configs.back().chain.tower);
    EXPECT_EQ(h.engine->configs.back().chain.tower->left, std::vector<double>(10, 0.0));
    EXPECT_EQ(h.engine->configs[configs].chain.tower->left, TowerPreset::all()[1].gains);
    ASSERT_TRUE(player.chains().count(player.deviceUID()));
    EXPECT_TRUE(h.settings->value("dspChains").has_value());

    // Nothing in the library or the playlists: the choosers open and nothing plays.
    model.playDisc(deck);
    model.playTape(deck);
    EXPECT_TRUE(model.cdPickerOpen());
    EXPECT_TRUE(model.tapePickerOpen());
    EXPECT_TRUE(player.queue().empty());
}

}  // namespace
}  // namespace quavel
