// A running Quavel whose output is a sound server that stopped answering
// (stopped where it was, as a hung one), with a second server beside it.
// Play, and the second one chosen half a second later: the API answers all
// along and the second server is heard at once, where the main thread waited
// on the stopped server's open and set-up, the choice was heard 8-10 s later,
// and now and then never (the error of the output left shown instead). And
// every route a listener drives while playing answers while the server stays
// stopped, where Play and Next waited 3.3 s for playback that could not start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"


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

// The app's ALSA configuration: "quavelstopped" on the sink "nul" of
// `stopped`, "quavelother" on the sink `otherSink` of `other`; the first is
// the output.
void useServers(RunningQuavel& app, const PrivatePulse& stopped, const PrivatePulse& other,
                const std::string& otherSink) {
    auto device = [](const std::string& name, const PrivatePulse& server, const std::string& sink,
                     const std::string& description) {
        return "pcm." + name + " {\n  type pulse\n  server \"" + server.server() + "\"\n  device \"" + sink +
               "\"\n  hint { show on description \"" + description + "\" }\n}\n";
    };
    ASSERT_TRUE(writeFile(app.home() + "/.asoundrc", device("quavelstopped", stopped, "nul", "Quavel stopped server") +
                                                         device("quavelother", other, otherSink, "Quavel other server")));
    app.setSetting("deviceUID", "quavelstopped");
}

TEST(FrozenServer, TheApiAnswersAllAlongAndAnOutputChosenAfterPlayIsHeardAtOnce) {
    ASSERT_TRUE(bringLoopbackUp());
    const std::string root = makeTempDir("frozenserver");
    PipeSinkRecording recorder(root);
    PrivatePulse stopped({"load-module module-null-sink sink_name=nul"});
    PrivatePulse other({recorder.sinkCommand("out")});
    ASSERT_TRUE(stopped.ready() && other.ready()) << "PulseAudio is needed";
    recorder.start();
    ASSERT_TRUE(writeSineFolder(root + "/music", 60));

    RunningQuavel app(root + "/app");
    useServers(app, stopped, other, "out");
    std::string why;
    ASSERT_TRUE(app.startWithLibrary(root + "/music", 1, &why)) << why;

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
    const double choiceSeconds = secondsSince(chosen);  // with the status after it, 0.1 s later by design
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

// Playing, the server stopped, and kept stopped until every route has
// answered twice: each answer is waited for at most 2 s, far below the 5 s
// that an open of a server that does not answer is given (the one wait a
// route could be held by), so only a route that never waits on the device
// passes. The first round meets the engine waiting on the server, the second
// a server whose opens are refused at once (its queue of connections full).
// The status in each answer tells the listener's command as it stands: a
// pause or a stop is never "playing" (a pause said "playing" while the
// engine waited on the server), and the output named is the one chosen (it
// named the one left while the chosen one did not answer).
TEST(FrozenServer, EveryRouteAnswersWhileTheServerStaysStopped) {
    ASSERT_TRUE(bringLoopbackUp());
    const std::string root = makeTempDir("frozenroutes");
    PrivatePulse stopped({"load-module module-null-sink sink_name=nul"});
    PrivatePulse other({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(stopped.ready() && other.ready()) << "PulseAudio is needed";
    ASSERT_TRUE(writeSineFolder(root + "/music/one", 60) && writeSineFolder(root + "/music/two", 60));

    RunningQuavel app(root + "/app");
    useServers(app, stopped, other, "nul");
    std::string why;
    ASSERT_TRUE(app.startWithLibrary(root + "/music", 2, &why)) << why;
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1, 2]})").code, 200);
    ASSERT_TRUE(app.waitForState("playing")) << app.output();

    struct Request {
        const char* method;
        const char* target;
        const char* body;
        std::vector<std::string> states = {};  // those the status may show; any when empty
        const char* device = nullptr;          // the output the status names
    };
    const std::vector<std::string> notPlaying = {"paused", "stopped"};
    const Request requests[] = {
        {"POST", "/v1/play", R"({"track_ids": [2, 1]})"},
        {"POST", "/v1/control", R"({"action": "pause"})", notPlaying},
        {"POST", "/v1/control", R"({"action": "play"})"},
        {"POST", "/v1/control", R"({"action": "next"})"},
        {"POST", "/v1/control", R"({"action": "seek", "position": 20})"},
        {"POST", "/v1/volume", R"({"level": 40})"},
        {"POST", "/v1/control", R"({"action": "stop"})", {"stopped"}},
        {"POST", "/v1/control", R"({"action": "play"})"},
        {"GET", "/v1/status", ""},
        {"POST", "/v1/output", R"({"device": "quavelother"})", {}, "Quavel other server"},
        {"POST", "/v1/output", R"({"device": "quavelstopped"})", {}, "Quavel stopped server"},
    };
    stopped.freeze(true);
    for (int round = 0; round < 2; ++round) {
        for (const Request& r : requests) {
            SCOPED_TRACE(std::string(r.method) + " " + r.target + " " + r.body + " in round " +
                         std::to_string(round + 1));
            auto reply = std::async(std::launch::async, [&] { return app.call(r.method, r.target, r.body); });
            if (reply.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
                stopped.freeze(false);
                FAIL() << "no answer while the server was stopped";
            }
            const HttpReply answer = reply.get();
            ASSERT_EQ(answer.code, 200) << answer.text;
            // The status as it is: what GET /v1/status says at that moment.
            const Json& status = std::string(r.method) == "GET" ? answer.body : answer.body["status"];
            ASSERT_TRUE(status.is_object() && status.contains("state")) << answer.text;
            const std::string state = status.value("state", std::string("-"));
            std::printf("%s %s %s: %s\n", r.method, r.target, r.body, state.c_str());
            if (!r.states.empty()) {
                EXPECT_TRUE(std::count(r.states.begin(), r.states.end(), state)) << answer.text;
            }
            if (r.device) {
                EXPECT_EQ(status["output"].value("device", std::string()), r.device) << answer.text;
            }
        }
    }
    stopped.freeze(false);
}

}  // namespace
}  // namespace quavel::test
