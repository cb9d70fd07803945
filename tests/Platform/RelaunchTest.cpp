#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Platform/Relaunch.h"

namespace quavel {
namespace {

TEST(Relaunch, FailedStartDoesNotQuit) {
    bool quit = false;
    Relaunch::Hooks hooks{[](const std::string&) { return false; }, [&quit] { quit = true; }};
    EXPECT_FALSE(Relaunch::relaunch(hooks));
    EXPECT_FALSE(quit);
}

TEST(Relaunch, StartsOwnExecutableThenQuits) {
    std::string started;
    bool quit = false;
    Relaunch::Hooks hooks{[&](const std::string& program) {
                                 started = program;
                                 EXPECT_FALSE(quit);  // started before quitting
                                 return true;
                             },
                             [&quit] { quit = true; }};
    EXPECT_TRUE(Relaunch::relaunch(hooks));
    EXPECT_TRUE(quit);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), '/');
    EXPECT_EQ(started, Relaunch::executablePath());
    EXPECT_NE(started.find("test_quavel_platform"), std::string::npos) << started;
}

TEST(Relaunch, AwaitEndedParentReturnsAndClearsVariable) {
    ::setenv("QUAVEL_RELAUNCH_PARENT", "999999999", 1);  // no such process
    EXPECT_EQ(Relaunch::awaitParent(60), Relaunch::Parent::ended);
    EXPECT_EQ(std::getenv("QUAVEL_RELAUNCH_PARENT"), nullptr);
    EXPECT_EQ(Relaunch::awaitParent(60), Relaunch::Parent::none);
}

// A predecessor that outlives the wait still holds the instance lock: the
// successor must know it, not take it for a running Quavel to show.
TEST(Relaunch, AwaitSaysWhenTheParentStillRuns) {
    ::setenv("QUAVEL_RELAUNCH_PARENT", std::to_string(::getppid()).c_str(), 1);
    EXPECT_EQ(Relaunch::awaitParent(0.1), Relaunch::Parent::running);
}

}  // namespace
}  // namespace quavel
