#include <gtest/gtest.h>

#include "App/DefaultAppServices.h"
#include "AppFakes.h"
#include "Stores/PlaylistStore.h"

namespace quavel {
namespace {

TEST(DefaultAppServicesTest, NewPlaylistTwiceGivesTwoNames) {
    DefaultAppServices services;
    const size_t before = PlaylistStore::shared().lists().size();
    services.createPlaylist("Lista nueva");
    services.createPlaylist("Lista nueva");
    const auto& lists = PlaylistStore::shared().lists();
    ASSERT_EQ(lists.size(), before + 2);
    EXPECT_NE(lists[before].name, lists[before + 1].name);
    EXPECT_TRUE(lists[before].paths.empty());
    // The shared store is every later test's too: the main window lists its playlists.
    for (const Uuid id : {lists[before + 1].id, lists[before].id}) PlaylistStore::shared().deleteList(id);
    // The store writes on its own queue: done before the test folder goes at exit.
    PlaylistStore::shared().flush();
}

// Services this build does not have answer "not available" and start nothing.
TEST(DefaultAppServicesTest, MissingServicesStartNothing) {
    DefaultAppServices services;
    test::Log log;
    test::FakeAppPlayer player(log);
    test::FakeAppLibrary library(log);
    services.startLocalApi(player, library);
    services.attachRemoteLibrary(library);
    services.bootstrapRemoteServer();
    services.setCassettePlayer(player);
    services.showCassette();
    EXPECT_FALSE(services.cassetteHasPanel());
    EXPECT_FALSE(services.cassettePanelVisible());
    EXPECT_FALSE(services.pairedServer().has_value());
    EXPECT_FALSE(services.pairedInternetBase().has_value());
}

}  // namespace
}  // namespace quavel
