// Test main for everything below the interface: a QCoreApplication exists,
// so signals, timers and queued calls work as in the program.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

#include "support/QuittingProcess.h"
#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
    quavel::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // Started as a quitting child of a test: that child runs instead of the tests.
    const std::optional<int> child = quavel::test::runQuittingChildIfAsked();
    const int rc = child ? *child : RUN_ALL_TESTS();
    quavel::test::removeTestRoot();
    return rc;
}
