/*
 * Lowers the soft limit on open files to 64, then checks that raiseOpenFileLimit returns the hard
 * limit and puts it in force.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "Platform/OpenFileLimit.h"

TEST(OpenFileLimit, SoftLimitRisesToTheHardOne) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max < 64) GTEST_SKIP() << "hard limit too low to lower the soft one";
    rlimit lowered = before;
    // Only the soft limit is touched, since an unprivileged process could not raise a lowered hard
    // limit again.
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(quavel::raiseOpenFileLimit(), before.rlim_max);
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &before);
}
