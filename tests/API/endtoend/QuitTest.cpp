// Quitting a running Quavel while its sound server does not answer (stopped
// where it was, as a hung one): the program ends at once instead of waiting
// on the server, and a launch made while it ends is not lost: it starts in
// the old one's place. Three ways to meet it: the server stopped while
// playing; another name of the same server chosen after it stopped, whose
// open is under way at quit; and that name chosen and played after the wait
// for the server was shown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

namespace quavel::test {
namespace {

enum class BeforeQuit {
    nothing,                  // playing on one name of the server
    anotherNameChosen,        // another name chosen, quit half a second later
    anotherNamePlayedAfterStall,  // the stall shown, another name chosen, Play, quit half a second later
};

class Quit : public ::testing::TestWithParam<BeforeQuit> {};

TEST_P(Quit, WithTheSoundServerStoppedEndsAtOnceAndALaunchMeanwhileTakesOver) {
    ASSERT_TRUE(bringLoopbackUp());
    PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(pulse.ready()) << "PulseAudio is needed";
    const std::string root = makeTempDir("quit");
    ASSERT_TRUE(writeSineFolder(root + "/music", 60));

    RunningQuavel app(root + "/app");
    // Its output is the sound server, through ALSA's pulse plugin, under two names.
    const std::string server = "  type pulse\n  server \"" + pulse.server() + "\"\n  device \"nul\"\n";
    ASSERT_TRUE(writeFile(app.home() + "/.asoundrc",
                          "pcm.!default {\n" + server + "}\npcm.quavelsecond {\n" + server +
                              "  hint { show on description \"Second name\" }\n}\n"));
    std::string why;
    ASSERT_TRUE(app.startWithLibrary(root + "/music", 1, &why)) << why;
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
    ASSERT_TRUE(app.waitForState("playing")) << app.output();

    pulse.freeze(true);
    auto forHalfASecond = [&] {
        const auto began = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(500))
            ASSERT_EQ(app.call("GET", "/v1/status").code, 200);
    };
    if (GetParam() == BeforeQuit::anotherNamePlayedAfterStall) {
        // The stall watch says that the output is waited for.
        ASSERT_TRUE(app.waitForStatus([](const Json& status) { return status.contains("last_error"); }, 20))
            << app.output();
    }
    if (GetParam() != BeforeQuit::nothing) {
        ASSERT_EQ(app.call("POST", "/v1/output", R"({"device": "quavelsecond"})").code, 200);
        if (GetParam() == BeforeQuit::anotherNamePlayedAfterStall) {
            ASSERT_EQ(app.call("POST", "/v1/control", R"({"action": "play"})").code, 200);
        }
        forHalfASecond();
    }
    const auto asked = std::chrono::steady_clock::now();
    app.quit();
    RunningQuavel later(root + "/app");  // the same HOME: a launch from the desktop
    ASSERT_TRUE(later.launch(&why)) << why;
    const auto ended = app.waitForEnd(20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::printf("quit took %.2f s\n", seconds);
    EXPECT_TRUE(ended.has_value()) << app.output();
    // Within a second or so; before, 0.4-1.1 s, 10-11 s and 6-7 s, and
    // before that the release of the device and the wait for its calls took 9 s.
    EXPECT_LT(seconds, 3.0) << app.output();

    // The later launch waited for the old one to end and runs in its place.
    EXPECT_TRUE(later.waitForApi(&why, 30)) << why;
    EXPECT_EQ(later.info().value("pid", 0), later.pid());
    pulse.freeze(false);
}

INSTANTIATE_TEST_SUITE_P(FromPlaying, Quit,
                         ::testing::Values(BeforeQuit::nothing, BeforeQuit::anotherNameChosen,
                                           BeforeQuit::anotherNamePlayedAfterStall),
                         [](const ::testing::TestParamInfo<BeforeQuit>& info) {
                             switch (info.param) {
                                 case BeforeQuit::nothing: return "Playing";
                                 case BeforeQuit::anotherNameChosen: return "AnotherNameChosen";
                                 case BeforeQuit::anotherNamePlayedAfterStall: return "AnotherNamePlayedAfterTheStall";
                             }
                             return "";
                         });

}  // namespace
}  // namespace quavel::test
