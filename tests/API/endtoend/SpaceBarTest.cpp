// The space bar of a running Quavel on a desktop: the program on an X server
// of the test's own under a window manager, its main window activated by the
// window manager (as a click on its taskbar entry does), keys typed on the
// keyboard of that X server.
#include <gtest/gtest.h>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

// Started, played and paused, then the main window activated: Space plays
// and pauses. Before, a toolbar button held the focus from the activation
// on and took the Space (nothing played; once the Signal Path panel opened).
TEST(SpaceBar, AtLaunchUnderAWindowManagerSpacePlaysAndPauses) {
    ASSERT_TRUE(bringLoopbackUp());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    const std::string root = makeTempDir("space");
    ASSERT_TRUE(writeSineFolder(root + "/music", 60));

    RunningQuavel app(root + "/app");
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
    ASSERT_TRUE(app.addLibraryFolder(root + "/music"));
    ASSERT_TRUE(app.start(&why)) << why;
    ASSERT_TRUE(app.waitForLibrary(1)) << app.output();
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
    ASSERT_TRUE(app.waitForState("playing")) << app.output();
    ASSERT_EQ(app.call("POST", "/v1/control", R"({"action": "pause"})").code, 200);
    ASSERT_TRUE(app.waitForState("paused")) << app.output();

    const ToolResult found = runTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quavel$"}, 60);
    ASSERT_EQ(found.exitCode, 0) << "no main window:\n" << app.output();
    const std::string window = found.out.substr(0, found.out.find('\n'));
    ASSERT_TRUE(PrivateDisplay::activate(window));
    for (const char* state : {"playing", "paused", "playing"}) {
        ASSERT_EQ(runTool("xdotool", {"key", "space"}, 30).exitCode, 0);
        ASSERT_TRUE(app.waitForState(state)) << "Space did not make it " << state << ":\n" << app.output();
    }
}

}  // namespace
}  // namespace quavel::test
