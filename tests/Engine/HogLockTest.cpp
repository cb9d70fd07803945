#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Engine/HogLock.h"
#include "support/TestEnvironment.h"

using namespace quavel;

TEST(HogLock, OneHolderAtATimeAndTheOwnerIsVisible) {
    const std::string uid = "test:" + quavel::test::makeTempDir("hog");
    HogLock a(uid), b(uid), other(uid + "-other");
    EXPECT_EQ(b.owner(), -1);
    ASSERT_TRUE(a.acquire());
    EXPECT_TRUE(a.acquire());  // again: still ours
    EXPECT_FALSE(b.acquire());
    EXPECT_EQ(b.owner(), int(getpid()));
    EXPECT_TRUE(other.acquire());  // another device is independent
    a.release();
    EXPECT_EQ(b.owner(), -1);
    EXPECT_TRUE(b.acquire());
}

TEST(HogLock, AnotherProcessHoldingTheDeviceRefusesUs) {
    const std::string uid = "test:" + quavel::test::makeTempDir("hog");
    HogLock mine(uid);
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HogLock theirs(uid);
        const char ok = theirs.acquire() ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = write(toParent[1], &ok, 1);
        char c;
        [[maybe_unused]] ssize_t r = read(toChild[0], &c, 1);  // hold until told
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(toParent[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    EXPECT_FALSE(mine.acquire());
    EXPECT_EQ(mine.owner(), int(child));
    const char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(mine.owner(), -1);  // its end released it
    EXPECT_TRUE(mine.acquire());
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}
