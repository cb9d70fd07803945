#include <gtest/gtest.h>

#include <QTest>

#include "App/AppCommands.h"
#include "App/AppDelegate.h"
#include "App/PlayerLink.h"
#include "AppFakes.h"
#include "Player/PlayerHarness.h"

namespace quavel {
namespace {

// The shell driving a real Player on a scripted engine.
TEST(PlayerLinkTest, MenusSpaceBarAndQuitReachThePlayer) {
    test::PlayerHarness harness;
    Player& player = harness.start();
    PlayerLink link(player);
    test::ShellFixture shell(&link);
    QWidget* main = shell.launch();
    ASSERT_TRUE(main->isActiveWindow());

    // Exclusive mode from the menu: the setting is stored and the engine reconfigured.
    const size_t configs = harness.engine->configs.size();
    const bool before = player.exclusive();
    shell.app->commands().action("exclusive")->trigger();
    EXPECT_EQ(player.exclusive(), !before);
    EXPECT_EQ(harness.settings->boolean("exclusive"), !before);
    EXPECT_GT(harness.engine->configs.size(), configs);
    EXPECT_EQ(shell.app->commands().action("exclusive")->isChecked(), !before);

    // A playing track: the space bar pauses it through the engine.
    player.play({test::pathTrack("/m/a.flac"), test::pathTrack("/m/b.flac")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 1.0));
    harness.engine->commands.clear();
    QTest::keyClick(main, Qt::Key_Space);
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::pause(true));

    // Ctrl+Right: the next entry.
    harness.engine->commands.clear();
    QTest::keyClick(main, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_FALSE(harness.engine->commands.empty());
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::play(1, 0));

    // Quit: the player's shutdown reaches the engine, once.
    shell.app->delegate().willTerminate();
    EXPECT_TRUE(harness.engine->shutDown);
}

}  // namespace
}  // namespace quavel

