// Quitting a running Quavel while its sound server does not answer (stopped
// where it was, as a hung one): the program ends at once instead of waiting
// on the server, and a launch made while it ends is not lost: it starts in
// the old one's place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace quavel::test {
namespace {

TEST(Quit, WithTheSoundServerStoppedEndsAtOnceAndALaunchMeanwhileTakesOver) {
    ASSERT_TRUE(bringLoopbackUp());
    PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(pulse.ready()) << "PulseAudio is needed";
    const std::string root = makeTempDir("quit");
    fs::create_directories(root + "/music");
    ASSERT_TRUE(runOk("sox", {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", root + "/music/long.flac", "synth",
                              "60", "sine", "440", "vol", "0.3"}));
    fs::last_write_time(root + "/music/long.flac", fs::file_time_type::clock::now() - std::chrono::hours(24));

    RunningQuavel app(root + "/app");
    // Its output is the sound server, through ALSA's pulse plugin.
    ASSERT_TRUE(writeFile(app.home() + "/.asoundrc", "pcm.!default {\n  type pulse\n  server \"" + pulse.server() +
                                                         "\"\n  device \"nul\"\n}\n"));
    std::string why;
    ASSERT_TRUE(app.addLibraryFolder(root + "/music"));
    ASSERT_TRUE(app.start(&why)) << why;
    ASSERT_TRUE(app.waitForLibrary(1)) << app.output();
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
    ASSERT_TRUE(app.waitForState("playing")) << app.output();

    pulse.freeze(true);
    const auto asked = std::chrono::steady_clock::now();
    app.quit();
    RunningQuavel later(root + "/app");  // the same HOME: a launch from the desktop
    ASSERT_TRUE(later.launch(&why)) << why;
    const auto ended = app.waitForEnd(20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_TRUE(ended.has_value()) << app.output();
    // Within a second or so; before, the release of the device and the wait
    // for its calls took 9 s.
    EXPECT_LT(seconds, 3.0) << app.output();

    // The later launch waited for the old one to end and runs in its place.
    EXPECT_TRUE(later.waitForApi(&why, 30)) << why;
    EXPECT_EQ(later.info().value("pid", 0), later.pid());
    pulse.freeze(false);
}

}  // namespace
}  // namespace quavel::test
