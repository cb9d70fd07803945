// A later launch while the running Quavel quits: the running one's door is
// already closed, and its lock goes when it ends. The launch waits for the
// lock and goes on in its place instead of being lost; a running one that
// never lets go is said not to answer once the time is up.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "App/SecondLaunch.h"
#include "Platform/InstanceLock.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

TEST(SecondLaunch, WaitsForARunningOneThatQuitsAndGoesOnInItsPlace) {
    const std::string dir = test::makeTempDir("support");
    std::optional<InstanceLock> running = InstanceLock::take(SecondLaunch::lockPath(dir));
    ASSERT_TRUE(running);
    std::thread ends([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        running.reset();  // the old process ended
    });
    const auto began = std::chrono::steady_clock::now();
    SecondLaunch::Outcome later = SecondLaunch::run(dir, 10);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ends.join();
    EXPECT_TRUE(later.lock.has_value());  // before: "already running, but not answering", and it left
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 5.0);
    // It holds the lock now: another launch finds it taken.
    EXPECT_FALSE(InstanceLock::take(SecondLaunch::lockPath(dir)));
}

TEST(SecondLaunch, ARunningOneThatNeitherAnswersNorEndsIsSaidNotToAnswer) {
    const std::string dir = test::makeTempDir("support");
    const std::optional<InstanceLock> running = InstanceLock::take(SecondLaunch::lockPath(dir));
    ASSERT_TRUE(running);
    const SecondLaunch::Outcome later = SecondLaunch::run(dir, 0.5);
    EXPECT_FALSE(later.lock.has_value());
    EXPECT_EQ(later.exitCode, 1);
}

}  // namespace
}  // namespace quavel
