// What a running Quavel tells the listener of its output and of a failed
// play, through GET /v1/status, on a sound server of the test's own reached
// both ways a desktop reaches one: over the server's own protocol (the
// server's ALSA plugin itself) and through ALSA's plug over that plugin. The
// program runs on an X server of the test's own under a window manager, so
// that its main window can be closed as a listener closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PrivateDisplay.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point t) {
    return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

enum class Route { protocol, plug };

const char* routeName(Route r) { return r == Route::protocol ? "the server's protocol" : "ALSA's plug"; }

constexpr const char* kDevice = "Quavel test server";

// The app's only output, "quaveltest": the sink `sink` of `server`, reached by `route`.
void useServer(RunningQuavel& app, const PrivatePulse& server, const std::string& sink, Route route) {
    const std::string pulse = "type pulse\n  server \"" + server.server() + "\"\n  device \"" + sink + "\"\n";
    const std::string body = route == Route::protocol ? pulse : "type plug\n  slave.pcm {\n  " + pulse + "  }\n";
    ASSERT_TRUE(writeFile(app.home() + "/.asoundrc", "pcm.quaveltest {\n  " + body + "  hint { show on description \"" +
                                                         std::string(kDevice) + "\" }\n}\n"));
    app.setSetting("deviceUID", "quaveltest");
}

std::string text(const Json& status, const char* name) { return status.value(name, std::string()); }

// The app on the test's display, its library holding the folders of `music`.
bool startOnDisplay(RunningQuavel& app, const std::string& music, int tracks, std::string* why) {
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
    return app.startWithLibrary(music, tracks, why);
}

// The X window of the visible window titled exactly `title`; "" when there is none.
std::string windowTitled(const std::string& title, double seconds) {
    const ToolResult found = runTool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, seconds);
    return found.exitCode == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

// Opens the full player from the main window and closes the main window, as
// a listener does with the keyboard: the full player stays, the main window
// and its banner are gone.
::testing::AssertionResult closeTheMainWindow() {
    const std::string main = windowTitled("Quavel", 60);
    if (main.empty()) return ::testing::AssertionFailure() << "no main window";
    if (!PrivateDisplay::activate(main)) return ::testing::AssertionFailure() << "the main window took no focus";
    if (runTool("xdotool", {"key", "ctrl+shift+p"}, 30).exitCode != 0 || windowTitled("Quavel Player", 30).empty())
        return ::testing::AssertionFailure() << "no full player";
    if (!PrivateDisplay::activate(main)) return ::testing::AssertionFailure() << "the main window took no focus again";
    if (runTool("xdotool", {"key", "ctrl+w"}, 30).exitCode != 0) return ::testing::AssertionFailure() << "no key";
    for (int i = 0; i < 100; ++i)
        if (runTool("xdotool", {"search", "--onlyvisible", "--name", "^Quavel$"}, 10).exitCode != 0)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the main window stayed open";
}

// A sound server that stops answering for 20 s while a track plays (frozen
// as a hung one), with or without a Next pressed during it, with the main
// window open or closed: the status says that the output is waited for (the
// state "waiting", what the player shows in the album line's place, and the
// wait in last_error) at every look from 3 s into the stall until the sound
// goes on, and none of it 1 s after the position moves on. Before, the wait
// was said from 3-5 s to 9-14 s (the banner cleared it after 8 s), then
// "playing" with the position standing and nothing said; after a Next, "stopped".
TEST(OutputCondition, AStalledOutputIsSaidForAsLongAsItLastsAndGoesWhenTheSoundGoesOn) {
    ASSERT_TRUE(bringLoopbackUp());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    struct Case {
        Route route;
        bool next;       // a Next pressed 4 s into the stall
        bool mainOpen;
    };
    const Case cases[] = {
        {Route::protocol, false, true},
        {Route::plug, false, false},
        {Route::protocol, true, false},
        {Route::plug, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(routeName(c.route)) + (c.next ? ", Next pressed" : "") +
                     (c.mainOpen ? ", main window open" : ", main window closed"));
        const std::string root = makeTempDir("stallsaid" + std::to_string(n++));
        PrivatePulse server({"load-module module-null-sink sink_name=out"});
        QUAVEL_NEED_PULSE(server);
        ASSERT_TRUE(writeSineFolder(root + "/music/one", 60) && writeSineFolder(root + "/music/two", 60));
        RunningQuavel app(root + "/app");
        useServer(app, server, "out", c.route);
        ASSERT_TRUE(startOnDisplay(app, root + "/music", 2, &why)) << why;
        if (!c.mainOpen) {
            ASSERT_TRUE(closeTheMainWindow()) << app.output();
        }
        ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1, 2]})").code, 200);
        ASSERT_TRUE(app.waitForStatus([](const Json& s) { return s.value("position", 0.0) > 1.0; }, 20)) << app.output();

        server.freeze(true);
        const auto frozen = SteadyClock::now();
        bool pressed = false;
        int looks = 0;
        std::vector<std::string> unsaid;  // the looks from 3 s on that did not say the wait
        double stood = 0;                 // the position while it stood
        double firstSaid = -1;            // when a look first said the wait
        while (secondsSince(frozen) < 20) {
            if (c.next && !pressed && secondsSince(frozen) >= 4) {
                ASSERT_EQ(app.call("POST", "/v1/control", R"({"action": "next"})").code, 200);
                pressed = true;
            }
            const double at = secondsSince(frozen);
            const HttpReply r = app.call("GET", "/v1/status");
            ASSERT_EQ(r.code, 200) << r.text;
            const bool said = text(r.body, "state") == "waiting" &&
                              text(r.body, "loading").find(kDevice) != std::string::npos &&
                              text(r.body, "last_error").find(kDevice) != std::string::npos;
            if (said && firstSaid < 0) firstSaid = at;
            if (at < 3) continue;
            ++looks;
            stood = r.body.value("position", 0.0);
            if (!said && unsaid.size() < 3) unsaid.push_back(std::to_string(at) + " s: " + r.text);
        }
        server.freeze(false);
        const auto thawed = SteadyClock::now();
        // The sound goes on when the position moves on past where it stood;
        // -1 until then, and until nothing is said.
        double moved = -1, quiet = -1;
        Json last;
        while (secondsSince(thawed) < 20 && !(moved >= 0 && quiet >= 0)) {
            last = app.call("GET", "/v1/status").body;
            const bool playing = text(last, "state") == "playing";
            if (moved < 0 && playing && last.value("position", 0.0) > (c.next ? 0.2 : stood + 0.2)) moved = secondsSince(thawed);
            const bool told = last.contains("last_error") || last.contains("loading") || !playing;
            if (told) quiet = -1;
            else if (quiet < 0) quiet = secondsSince(thawed);
        }
        std::printf("%s%s: the wait said from %.2f s, %d looks from 3 s, %zu without it; the sound went on %.2f s "
                    "after the server, nothing said from %.2f s\n",
                    routeName(c.route), c.next ? " with Next" : "", firstSaid, looks, unsaid.size(), moved, quiet);
        EXPECT_TRUE(unsaid.empty()) << unsaid.front();
        ASSERT_GE(moved, 0) << last.dump();
        ASSERT_GE(quiet, 0) << last.dump();
        EXPECT_LE(quiet - moved, 1.0) << last.dump();
        if (c.next) {
            EXPECT_EQ(last.value("queue_index", -1), 1) << last.dump();
        }
    }
}

// The server's only sink removed under a playing stream, on both routes: the
// status says within 2 s that the output takes no audio and that playback
// stopped. Before, "playing" with the position standing for 5.3-5.5 s.
TEST(OutputCondition, AnOutputWhoseSinkIsRemovedIsSaidWithinTwoSeconds) {
    ASSERT_TRUE(bringLoopbackUp());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    int n = 0;
    for (const Route route : {Route::protocol, Route::plug}) {
        SCOPED_TRACE(routeName(route));
        const std::string root = makeTempDir("sinkgone" + std::to_string(n++));
        PrivatePulse server({"load-module module-null-sink sink_name=out"});
        QUAVEL_NEED_PULSE(server);
        ASSERT_TRUE(writeSineFolder(root + "/music", 60));
        RunningQuavel app(root + "/app");
        useServer(app, server, "out", route);
        ASSERT_TRUE(startOnDisplay(app, root + "/music", 1, &why)) << why;
        ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
        ASSERT_TRUE(app.waitForStatus([](const Json& s) { return s.value("position", 0.0) > 1.0; }, 20)) << app.output();

        ASSERT_EQ(runTool("pactl", {"-s", server.server(), "unload-module", "module-null-sink"}, 10).exitCode, 0);
        const auto removed = SteadyClock::now();
        Json status;
        const bool said = app.waitForStatus(
            [&](const Json& s) {
                status = s;
                return text(s, "state") == "stopped" && text(s, "last_error").find(kDevice) != std::string::npos;
            },
            15);
        const double after = secondsSince(removed);
        std::printf("%s: said %.2f s after the sink went\n", routeName(route), after);
        ASSERT_TRUE(said) << status.dump();
        EXPECT_LE(after, 2.0) << status.dump();
    }
}

// The track id of the library's only track whose title holds `word`; 0 when none.
int64_t trackNamed(const RunningQuavel& app, const std::string& word) {
    const Json found = app.call("GET", "/v1/search?q=" + word).body;
    if (!found.contains("tracks") || found["tracks"].size() != 1) return 0;
    return found["tracks"][0].value("id", int64_t(0));
}

// With the main window closed and the full player open, a play that fails
// (an Opus track): the status says why and stays on the failed entry (the
// full player shows it, not as the one "Up Next" under "Nothing playing"),
// and the error lasts until a later play is heard, when it goes at once, as
// with the main window open. Before, the error stayed 25-60 s, the entry
// was none, and the main window that came back showed the old banner.
TEST(OutputCondition, AFailedPlaysErrorLivesWithThePlayerWhateverWindowIsOpen) {
    ASSERT_TRUE(bringLoopbackUp());
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    const std::string root = makeTempDir("failedplay");
    ASSERT_TRUE(writeSineFolder(root + "/music/good", 60));
    std::filesystem::create_directories(root + "/music/bad");
    ASSERT_EQ(runTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=5", "-c:a", "libopus",
                                 root + "/music/bad/refused.opus"}, 60).exitCode,
              0);
    RunningQuavel app(root + "/app");
    ASSERT_TRUE(startOnDisplay(app, root + "/music", 2, &why)) << why;
    const int64_t refused = trackNamed(app, "refused");
    const int64_t good = trackNamed(app, "long");
    ASSERT_TRUE(refused && good) << app.call("GET", "/v1/search?q=o").text;
    ASSERT_TRUE(closeTheMainWindow()) << app.output();

    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [)" + std::to_string(refused) + "]}").code, 200);
    Json status;
    ASSERT_TRUE(app.waitForStatus([&](const Json& s) { return (status = s).contains("last_error"); }, 15)) << app.output();
    EXPECT_NE(text(status, "last_error").find("Opus"), std::string::npos) << status.dump();
    EXPECT_EQ(text(status, "state"), "stopped") << status.dump();
    EXPECT_EQ(status.value("queue_index", -1), 0) << status.dump();
    EXPECT_EQ(status.value("track", Json::object()).value("id", int64_t(0)), refused) << status.dump();

    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [)" + std::to_string(good) + "]}").code, 200);
    ASSERT_TRUE(app.waitForStatus([&](const Json& s) { return (status = s).value("position", 0.0) > 0.5; }, 15))
        << status.dump();
    EXPECT_FALSE(status.contains("last_error")) << status.dump();
}

}  // namespace
}  // namespace quavel::test
