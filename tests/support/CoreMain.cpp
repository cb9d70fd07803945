// Test main for everything below the interface: a QCoreApplication exists,
// so signals, timers and queued calls work as in the program.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
    quavel::test::isolateEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    quavel::test::removeTestRoot();
    return rc;
}
