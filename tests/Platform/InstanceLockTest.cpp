// One Quavel per user: the lock is held while its owner lives and free again
// once it is gone.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Platform/InstanceLock.h"
#include "Platform/SystemError.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

TEST(InstanceLock, OnlyOneHolderAtATime) {
    const std::string path = test::makeTempDir("lock") + "/quavel.lock";
    {
        auto first = InstanceLock::take(path);
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(InstanceLock::take(path).has_value());
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(InstanceLock::take(path).has_value());
    EXPECT_THROW(InstanceLock::take("/nonexistent-folder/quavel.lock"), SystemError);
}

}  // namespace
}  // namespace quavel
