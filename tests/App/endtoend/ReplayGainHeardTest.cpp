// ReplayGain switched on in a running Quavel while a tagged 24-bit FLAC
// plays, as the listener hears it and as the status says it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QTest>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivateDisplay.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

constexpr int kRate = 96000;
constexpr double kGainDB = -6;

// A 24-bit 96 kHz FLAC of a sine, tagged with a track gain of kGainDB.
bool writeTagged(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const std::string path = folder + "/tagged.flac";
    if (!runOk("sox", {"-D", "-n", "-r", std::to_string(kRate), "-b", "24", "-c", "2", path, "synth", "30", "sine", "440",
                       "vol", "0.5"}) ||
        !runOk("metaflac", {"--set-tag=REPLAYGAIN_TRACK_GAIN=" + std::to_string(int(kGainDB)) + ".00 dB", path}))
        return false;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
    return true;
}

// The recording's samples (24 bits in 32, full scale 1) from its first
// sound to its last.
std::vector<double> sound(const std::string& recording) {
    std::vector<double> out(recording.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = 0;
        std::memcpy(&v, recording.data() + i * 4, 4);
        out[i] = double(int32_t(v << 8) >> 8) / 8388608.0;
    }
    const auto first = std::find_if(out.begin(), out.end(), [](double v) { return v != 0; });
    const auto last = std::find_if(out.rbegin(), out.rend(), [](double v) { return v != 0; }).base();
    return first < last ? std::vector<double>(first, last) : std::vector<double>();
}

// The highest magnitude in [from, to) seconds of `samples` (stereo).
double peak(const std::vector<double>& samples, double from, double to) {
    const auto begin = std::min(samples.size(), size_t(std::max(0.0, from) * kRate) * 2);
    const auto end = std::min(samples.size(), size_t(std::max(0.0, to) * kRate) * 2);
    double most = 0;
    for (size_t i = begin; i < end; ++i) most = std::max(most, std::abs(samples[i]));
    return most;
}

// The X window of the visible window titled exactly `title`; "" when there is none.
std::string windowTitled(const std::string& title, double seconds) {
    const ToolResult found = runTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, seconds);
    return found.exitCode == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

bool keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"key", "--delay", "50"};
    args.insert(args.end(), names.begin(), names.end());
    return runTool("xdotool", args, 30).exitCode == 0;
}

enum class Route { protocol, plug };

}  // namespace

// ReplayGain set to "by track" in Settings, Playback, with the keyboard, while
// a 24-bit 96 kHz FLAC tagged -6 dB plays, on either route: the status says
// -6 dB (at once when idle; looked for up to 5 s, a busy machine delays the
// keys), and what is heard from then on is half as loud.
TEST(ReplayGainHeard, TurnedOnInTheSettingsWindowItIsSaidAndHeard) {
    std::string why;
    ASSERT_TRUE(bringLoopbackUp());
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    for (const Route route : {Route::protocol, Route::plug}) {
        SCOPED_TRACE(route == Route::protocol ? "the server's protocol" : "ALSA's plug");
        const std::string root = makeTempDir(route == Route::protocol ? "rgprotocol" : "rgplug");
        PipeSinkRecording recorder(root, PipeSinkFormat{"s24-32le", kRate, 2, 8});
        PrivatePulse server({recorder.sinkCommand("out")});
        QUAVEL_NEED_PULSE(server);
        ASSERT_TRUE(writeTagged(root + "/music"));
        RunningQuavel app(root + "/app");
        const std::string pulse = "type pulse\n  server \"" + server.server() + "\"\n  device \"out\"\n";
        ASSERT_TRUE(writeFile(app.home() + "/.asoundrc",
                              "pcm.!default {\n  " +
                                  (route == Route::protocol ? pulse : "type plug\n  slave.pcm {\n  " + pulse + "  }\n") + "}\n"));
        app.setSetting("deviceUID", "default");
        app.setEnvironment("QT_QPA_PLATFORM", "xcb");
        app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
        recorder.start();
        ASSERT_TRUE(app.startWithLibrary(root + "/music", 1, &why)) << why;
        ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
        const std::string main = windowTitled("Quavel", 60);
        ASSERT_FALSE(main.empty());
        // The splash shown at the start goes: the main window is the program's only one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const ToolResult shown =
                    runTool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(app.pid())}, 30);
                return shown.exitCode == 0 && shown.out == main + "\n";
            },
            30000));
        ASSERT_TRUE(app.waitForStatus([](const Json& s) { return s.value("position", 0.0) > 1.0; }, 20))
            << app.call("GET", "/v1/status").text << app.output();
        EXPECT_FALSE(app.call("GET", "/v1/status").body.contains("replaygain_db"));
        ASSERT_TRUE(PrivateDisplay::activate(main));
        ASSERT_TRUE(keys({"ctrl+comma"}));
        const std::string settings = windowTitled("Ajustes", 30);
        ASSERT_FALSE(settings.empty()) << app.output();
        ASSERT_TRUE(PrivateDisplay::activate(settings));
        // The Playback pane; its ReplayGain box takes the focus after the
        // pane's six controls before it, and "p" chooses "Por pista".
        ASSERT_TRUE(keys({"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "p"}));
        const auto switched = std::chrono::steady_clock::now();
        Json status;
        ASSERT_TRUE(app.waitForStatus(
            [&](const Json& s) {
                status = s;
                return s.value("replaygain_db", 0.0) == kGainDB;
            },
            5))
            << status.dump();
        const double position = status.value("position", 0.0);
        ASSERT_TRUE(app.waitForStatus([&](const Json& s) { return s.value("position", 0.0) > position + 1.5; }, 20));
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - switched).count();
        app.stop();
        const std::vector<double> heard = sound(recorder.stop());
        const double seconds = double(heard.size()) / 2 / kRate;
        const double before = peak(heard, 0.2, 0.8);
        const double after = peak(heard, seconds - 1.0, seconds - 0.1);
        std::printf("peak before %.4f, %.1f s after the switch %.4f (%.2f dB)\n", before, at, after,
                    20 * std::log10(after / before));
        EXPECT_NEAR(20 * std::log10(after / before), kGainDB, 0.2);
    }
}

}  // namespace quavel::test
