// A restart (after a change of language) whose old process has let go of the
// instance lock but is still ending: the new one goes on at once instead of
// waiting for that end. The old process here is this test's own, which
// holds no lock and runs on throughout; a wait for its end would last the
// full 30 s before the new one starts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "API/endtoend/RunningQuavel.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"

namespace quavel::test {
namespace {

TEST(Restart, GoesOnOnceTheOldProcessHasLetGoOfTheLockThoughItStillRuns) {
    ASSERT_TRUE(bringLoopbackUp());
    RunningQuavel app(makeTempDir("restart") + "/app");
    app.setEnvironment("QUAVEL_RELAUNCH_PARENT", std::to_string(::getpid()));
    std::string why;
    // Sooner than the 30 s a wait for this process's end would take.
    ASSERT_TRUE(app.start(&why, 25)) << why;
    EXPECT_EQ(app.call("GET", "/v1/ping").code, 200);
}

}  // namespace
}  // namespace quavel::test
