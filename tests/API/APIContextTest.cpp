// The API holds the player and the library weakly: a route that runs after
// either is gone finds it absent instead of touching freed memory.
#include <gtest/gtest.h>

#include <memory>

#include "API/APIContext.h"
#include "Library/Library.h"
#include "Player/PlayerHarness.h"

using namespace quavel;

TEST(APIContext, ForgetsALibraryAndAPlayerThatAreDestroyed) {
    auto harness = std::make_unique<test::PlayerHarness>();
    Player& player = harness->start();
    auto library = std::make_unique<Library>();
    APIContext::shared().set(&player, library.get());
    EXPECT_EQ(APIContext::shared().library(), library.get());
    EXPECT_EQ(APIContext::shared().player(), &player);

    library.reset();
    EXPECT_EQ(APIContext::shared().library(), nullptr);
    EXPECT_EQ(APIContext::shared().player(), &player);

    harness.reset();
    EXPECT_EQ(APIContext::shared().player(), nullptr);
    APIContext::shared().clear();
}
