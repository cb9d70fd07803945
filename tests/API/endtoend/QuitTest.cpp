// Quitting a running Quavel while its sound server does not answer (stopped
// where it was, as a hung one): the program ends at once instead of waiting
// on the server, and a launch made while it ends is not lost: it starts in
// the old one's place. Three ways to meet it: the server stopped while
// playing; another name of the same server chosen after it stopped, whose
// open is under way at quit; and that name chosen and played after the wait
// for the server was shown.
#include <gtest/gtest.h>

#include <unistd.h>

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

// Quitting while the device listing waits on sound servers that do not answer
// (launched with them stopped: each device's probe waits 2 s), and while the
// listing then watches the devices it left out: the listing's work ends with
// the quit, so that its work does not run on into the exit handlers, which
// destroy the device table it reads and writes. Before, the listing's thread
// was never ended.
TEST(QuitWithWorkUnderWay, TheDeviceListingIsNotLeftAtWorkPastMain) {
    ASSERT_TRUE(bringLoopbackUp());
    PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(pulse.ready()) << "PulseAudio is needed";
    const std::string root = makeTempDir("quitwork");
    // One server under four socket names: four peers to the program, each probed in turn.
    std::string devices;
    for (int i = 1; i <= 4; ++i) {
        const std::string link = root + "/server" + std::to_string(i);
        ASSERT_EQ(::symlink(pulse.server().substr(5).c_str(), link.c_str()), 0);
        devices += "pcm.quavelstopped" + std::to_string(i) + " {\n  type pulse\n  server \"unix:" + link +
                   "\"\n  device \"nul\"\n  hint { show on description \"Stopped " + std::to_string(i) + "\" }\n}\n";
    }
    for (const bool listingUnderWay : {true, false}) {
        SCOPED_TRACE(listingUnderWay ? "quit while the first listing waits" : "quit while the listing watches");
        RunningQuavel app(root + (listingUnderWay ? "/under-way" : "/watching"));
        ASSERT_TRUE(writeFile(app.home() + "/.asoundrc", devices));
        app.setSetting("deviceUID", "quavelstopped1");
        pulse.freeze(true);
        std::string why;
        ASSERT_TRUE(app.start(&why)) << why;
        // Until the first listing comes, the output chosen stands; then another stands in for it.
        auto current = [&] { return app.call("GET", "/v1/outputs").body.value("current", std::string()); };
        if (listingUnderWay) {
            ASSERT_EQ(current(), "quavelstopped1") << "the listing ended before the quit:\n" << app.output();
        } else {
            const auto asked = std::chrono::steady_clock::now();
            while (current() == "quavelstopped1" && std::chrono::steady_clock::now() - asked < std::chrono::seconds(30)) {
            }
            ASSERT_NE(current(), "quavelstopped1") << app.output();
        }
        app.quit();
        const auto ended = app.waitForEnd(20);
        pulse.freeze(false);
        ASSERT_TRUE(ended.has_value()) << app.output();
        EXPECT_EQ(*ended, 0) << app.output();
        const std::string output = app.output();
        const size_t atWork = output.find("work still under way at exit");
        const std::string left = atWork == std::string::npos ? "" : output.substr(atWork, output.find('\n', atWork) - atWork);
        EXPECT_EQ(left.find("Quavel.devices"), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace quavel::test
