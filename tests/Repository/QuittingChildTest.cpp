// A test that runs part of itself in a process of its own starts its program
// again as a quitting child: the child runs in place of the tests, is never
// listed as a test (so ctest neither runs nor counts it alone), and its end is
// seen however the wait for it went.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

#include "support/QuittingProcess.h"
#include "support/Tools.h"

namespace quavel {
namespace {

QUAVEL_QUITTING_CHILD(SaysAndEndsWithThree) {
    std::printf("said\n");
    std::fflush(stdout);
    return 3;
}

QUAVEL_QUITTING_CHILD(WaitsForALine) {
    std::printf("waiting\n");
    std::fflush(stdout);
    char line[8];
    return std::fgets(line, sizeof line, stdin) ? 0 : 1;
}

TEST(QuittingChild, RunsInPlaceOfTheTestsWithItsExitStatus) {
    QProcess child;
    test::startQuitting(child, "SaysAndEndsWithThree");
    ASSERT_TRUE(test::processEnded(child, 60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(child.readAll().toStdString(), "said\n");  // no test ran beside it
}

TEST(QuittingChild, IsNoTestOfItsProgram) {
    QProcess listing;
    listing.start(QCoreApplication::applicationFilePath(), {"--gtest_list_tests"});
    ASSERT_TRUE(test::processEnded(listing, 60000));
    const QByteArray tests = listing.readAll();
    ASSERT_TRUE(tests.contains("IsNoTestOfItsProgram"));
    EXPECT_FALSE(tests.contains("SaysAndEndsWithThree"));
    EXPECT_FALSE(tests.contains("WaitsForALine"));
}

// A child that ends while its output is waited for has ended; one that waits
// on has not, once the wait is over.
TEST(QuittingChild, AChildThatEndedDuringAWaitForItsOutputCountsAsEnded) {
    QProcess child;
    test::startQuitting(child, "WaitsForALine");
    ASSERT_TRUE(test::quittingSaid(child, "waiting\n", 60000));
    EXPECT_FALSE(test::processEnded(child, 100));
    child.write("go\n");
    EXPECT_FALSE(test::quittingSaid(child, "never said", 60000));  // returns once the child has ended
    ASSERT_EQ(child.state(), QProcess::NotRunning);
    EXPECT_TRUE(test::processEnded(child, 100));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST(QuittingChild, AnUnknownChildEndsWithTwo) {
    QProcess child;
    test::startQuitting(child, "NoSuchChild");
    ASSERT_TRUE(test::processEnded(child, 60000));
    EXPECT_EQ(child.exitCode(), 2);
}

}  // namespace
}  // namespace quavel
