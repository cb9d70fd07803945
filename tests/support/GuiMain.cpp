// Test main for widgets: a QApplication on the offscreen platform, whose one
// screen is a laptop's (1366 × 768): every window a test opens must fit it. Or
// on the platform QUAVEL_TEST_PLATFORM names (a test of what only a display
// does, a drag and drop, runs again on xcb, on a display of its own started
// here when QUAVEL_TEST_PRIVATE_DISPLAY is set, with its window manager when
// it is "managed": support/OnADisplay).
#include <QApplication>
#include <cstdlib>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

#include "Records/Loc.h"
#include "support/AudioFixtures.h"
#include "support/PrivateDisplay.h"
#include "support/QuittingProcess.h"
#include "support/TestEnvironment.h"
#include "UI/Kit/IndicatorStyle.h"
#include "UI/Kit/InlinePainting.h"

int main(int argc, char** argv) {
    quavel::test::isolateEnvironment();
    // Before the application, which connects to it; it ends after.
    std::optional<quavel::test::PrivateDisplay> display;
    if (const char* wanted = std::getenv("QUAVEL_TEST_PRIVATE_DISPLAY")) {
        std::string why;
        if (!display.emplace().start(&why, std::string(wanted) == "managed")) {
            std::fprintf(stderr, "no private display: %s\n", why.c_str());
            return 1;
        }
    }
    const char* platform = std::getenv("QUAVEL_TEST_PLATFORM");
    if (platform && *platform) {
        setenv("QT_QPA_PLATFORM", platform, 1);
    } else {
        const std::string screens = quavel::test::testRoot() + "/screens.json";
        quavel::test::writeFile(screens, R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366,
            "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Drawn as the program draws.
    QApplication::setStyle(new quavel::IndicatorStyle);
    quavel::InlinePainting::install();
    // Started as a quitting child of a test: that child runs instead of the tests.
    const std::optional<int> child = quavel::test::runQuittingChildIfAsked();
    const int rc = child ? *child : RUN_ALL_TESTS();
    // The language is worked out now, while the application runs: a test's
    // language scope leaves it to be worked out again on first use, and a
    // worker still on a request as the process exits (an info lookup) would
    // otherwise ask the desktop's languages of a Qt already torn down.
    (void)quavel::Loc::translate({});
    quavel::test::removeTestRoot();
    return rc;
}
