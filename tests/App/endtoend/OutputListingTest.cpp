// The outputs a running Quavel lists from the user's ALSA configuration: a
// second sound server's devices (a PCM of the server's plugin naming that
// server, and ALSA's plug over it), the default route going to another
// server, on an X server of the test's own as offscreen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PrivateDisplay.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

namespace quavel::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

bool lists(const Json& outputs, const std::string& uid) {
    for (const Json& d : outputs.value("devices", Json::array()))
        if (d.value("uid", std::string()) == uid) return true;
    return false;
}

// Both devices of the second server are listed within 10 s of the start, on
// the display as offscreen; both servers started once the display is up.
// Before, the second server given the display ended at its start (D-Bus
// started one session bus over the display for both, where the first held
// the server's name), and nothing of it was listed.
TEST(OutputListing, ASecondServersDevicesAreListedOnADisplayAsOffscreen) {
    ASSERT_TRUE(bringLoopbackUp());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why)) << why;
    PrivatePulse first({"load-module module-null-sink sink_name=out"});
    PrivatePulse second({"load-module module-null-sink sink_name=other"});
    QUAVEL_NEED_PULSE(first);
    QUAVEL_NEED_PULSE(second);
    int n = 0;
    for (const bool onDisplay : {false, true}) {
        SCOPED_TRACE(onDisplay ? "on the display" : "offscreen");
        const std::string root = makeTempDir("outputlisting" + std::to_string(n++));
        RunningQuavel app(root + "/app");
        ASSERT_TRUE(writeFile(app.home() + "/.asoundrc",
                              "pcm.quavelother {\n  type pulse\n  server \"" + second.server() +
                                  "\"\n  device \"other\"\n  hint { show on description \"Other server\" }\n}\n"
                                  "pcm.quavelotherplug {\n  type plug\n  slave.pcm \"quavelother\"\n"
                                  "  hint { show on description \"Other server, converted\" }\n}\n"));
        // The desktop's default route: the first server.
        app.setEnvironment("PULSE_SERVER", first.server());
        if (onDisplay) {
            app.setEnvironment("QT_QPA_PLATFORM", "xcb");
            app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
        }
        const auto started = SteadyClock::now();
        ASSERT_TRUE(app.start(&why)) << why;
        Json outputs;
        double listed = -1;
        while (secondsSince(started) < 10) {
            outputs = app.call("GET", "/v1/outputs").body;
            if (lists(outputs, "quavelother") && lists(outputs, "quavelotherplug")) {
                listed = secondsSince(started);
                break;
            }
        }
        std::printf("%s: both listed %.2f s after the start\n", onDisplay ? "on the display" : "offscreen", listed);
        EXPECT_GE(listed, 0) << outputs.dump() << "\n" << app.output();
    }
}

}  // namespace
}  // namespace quavel::test
