// A running Quavel whose output is a sound server that stopped answering
// (stopped where it was, as a hung one), with a second server beside it:
// Play, and the second one chosen half a second later. The API answers all
// along and the second server is heard at once, where the main thread waited
// on the stopped server's open and set-up, the choice was heard 8-10 s later,
// and now and then never (the error of the output left shown instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace quavel::test {
namespace {

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// A sample other than silence in `recording` from byte `from` on.
bool soundIn(const std::string& recording, size_t from) {
    for (size_t i = from & ~size_t(1); i + 2 <= recording.size(); i += 2) {
        int16_t sample = 0;
        std::memcpy(&sample, recording.data() + i, 2);
        if (sample != 0) return true;
    }
    return false;
}

TEST(FrozenServer, TheApiAnswersAllAlongAndAnOutputChosenAfterPlayIsHeardAtOnce) {
    ASSERT_TRUE(bringLoopbackUp());
    const std::string root = makeTempDir("frozenserver");
    PipeSinkRecording recorder(root);
    PrivatePulse stopped({"load-module module-null-sink sink_name=nul"});
    PrivatePulse other({recorder.sinkCommand("out")});
    ASSERT_TRUE(stopped.ready() && other.ready()) << "PulseAudio is needed";
    recorder.start();
    fs::create_directories(root + "/music");
    ASSERT_TRUE(runOk("sox", {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", root + "/music/long.flac", "synth",
                              "60", "sine", "440", "vol", "0.3"}));
    fs::last_write_time(root + "/music/long.flac", fs::file_time_type::clock::now() - std::chrono::hours(24));

    RunningQuavel app(root + "/app");
    auto device = [](const std::string& name, const PrivatePulse& server, const std::string& sink,
                     const std::string& description) {
        return "pcm." + name + " {\n  type pulse\n  server \"" + server.server() + "\"\n  device \"" + sink +
               "\"\n  hint { show on description \"" + description + "\" }\n}\n";
    };
    ASSERT_TRUE(writeFile(app.home() + "/.asoundrc", device("quavelstopped", stopped, "nul", "Quavel stopped server") +
                                                         device("quavelother", other, "out", "Quavel other server")));
    app.setSetting("deviceUID", "quavelstopped");
    std::string why;
    ASSERT_TRUE(app.addLibraryFolder(root + "/music"));
    ASSERT_TRUE(app.start(&why)) << why;
    ASSERT_TRUE(app.waitForLibrary(1)) << app.output();

    stopped.freeze(true);
    double slowest = 0;  // the longest wait for an answer of the API, but Play's
    double slowestStatus = 0;
    auto timed = [&](const std::string& method, const std::string& target, const std::string& body = {}) {
        const auto asked = std::chrono::steady_clock::now();
        HttpReply reply = app.call(method, target, body);
        slowest = std::max(slowest, secondsSince(asked));
        if (target == "/v1/status") slowestStatus = std::max(slowestStatus, secondsSince(asked));
        return reply;
    };
    const auto pressed = std::chrono::steady_clock::now();
    // Play answers once playback goes (a bounded wait of its own), so it runs beside the rest.
    auto play = std::async(std::launch::async, [&] {
        const HttpReply reply = app.call("POST", "/v1/play", R"({"track_ids": [1]})");
        return std::pair(reply.code, secondsSince(pressed));
    });
    while (secondsSince(pressed) < 0.5) ASSERT_EQ(timed("GET", "/v1/status").code, 200);
    const auto chosen = std::chrono::steady_clock::now();
    ASSERT_EQ(timed("POST", "/v1/output", R"({"device": "quavelother"})").code, 200);
    const double choiceSeconds = secondsSince(chosen);  // with the status after it, 0.3 s later by design
    const size_t silentUntil = recorder.soFar().size();
    std::optional<double> heard;
    Json status;
    while (secondsSince(chosen) < 20) {
        if (!heard && soundIn(recorder.soFar(), silentUntil)) heard = secondsSince(chosen);
        status = timed("GET", "/v1/status").body;
        if (heard && status.value("state", std::string()) == "playing") break;
    }
    const auto [playCode, playSeconds] = play.get();
    stopped.freeze(false);
    std::printf("Play answered after %.2f s, the choice after %.3f s, the slowest status after %.3f s; the chosen "
                "output was heard %.2f s after the choice\n",
                playSeconds, choiceSeconds, slowestStatus, heard.value_or(-1));

    EXPECT_EQ(playCode, 200);
    ASSERT_TRUE(heard.has_value()) << status.dump() << app.output();
    // Before: 3-10 s for the choice and the status, 6-13 s for Play (whose own wait is bounded at 3.3 s).
    EXPECT_LT(slowest, 2.0);
    EXPECT_LT(playSeconds, 5.0);
    // Before: 8-10 s.
    EXPECT_LT(*heard, 4.0);
    EXPECT_EQ(status.value("state", std::string()), "playing") << status.dump();
    EXPECT_EQ(status["output"].value("device", std::string()), "Quavel other server") << status.dump();
    EXPECT_FALSE(status.contains("last_error")) << status.dump();
}

}  // namespace
}  // namespace quavel::test
