#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Relaunch.h"
#include "support/TestEnvironment.h"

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

// A program upgraded while it runs starts its new version: the kernel's
// "(deleted)" mark on the replaced file is not part of the path.
TEST(Relaunch, AProgramReplacedWhileItRunsIsTheNewFileAtItsPath) {
    const std::string program = test::makeTempDir("relaunch") + "/quavel";
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string link = "/proc/" + std::to_string(child) + "/exe";
    // Running the copy once exec has replaced the forked test.
    for (int i = 0; i < 3000 && Relaunch::executablePath(link) != program; ++i) ::usleep(10000);
    EXPECT_EQ(Relaunch::executablePath(link), program);
    // The upgrade: a new file renamed over the old one.
    std::filesystem::copy_file("/bin/sleep", program + ".new");
    std::filesystem::rename(program + ".new", program);
    EXPECT_EQ(Relaunch::executablePath(link), program);
    // Removed without a new one: what the kernel says, which starts nothing.
    std::filesystem::remove(program);
    EXPECT_EQ(Relaunch::executablePath(link), program + " (deleted)");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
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
