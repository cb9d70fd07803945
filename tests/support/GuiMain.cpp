// Test main for widgets: a QApplication on the offscreen platform, or on the
// platform QUAVEL_TEST_PLATFORM names (ctest runs the tests of what only a
// display does, a drag and drop, again on xcb inside Xvfb).
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
    quavel::test::isolateEnvironment();
    const char* platform = std::getenv("QUAVEL_TEST_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    quavel::test::removeTestRoot();
    return rc;
}
