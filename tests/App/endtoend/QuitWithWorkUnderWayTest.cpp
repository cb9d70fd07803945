// The program built with every layer under AddressSanitizer and
// UndefinedBehaviorSanitizer, quit while work of every kind that reaches a
// peer is under way: the device listing waits on sound servers that do not
// answer (stopped where they were), a lyrics lookup and an artist portrait's
// download wait on services that never answer, playback goes through ALSA's
// plug into a sound server stopped while it plays, and a renderer found on
// the network takes requests and answers none, after one that answers
// (gmediarender) was played on; on a system bus, as a desktop has, the
// browsers of Chromecasts and of other computers wait for an Avahi daemon
// that never comes. The quit ends each of them: no report of either
// sanitizer, and no work of the program left past main, which the program
// names at its end (any thread still running: the renderer's call's, the
// stream's close's, the AirPlay player's, the browsers').
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "API/endtoend/RunningQuavel.h"
#include "Network/endtoend/NamespaceNetwork.h"
#include "Platform/UniqueFd.h"
#include "support/AudioFixtures.h"
#include "support/FakeMusicServices.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateDisplay.h"
#include "support/PrivatePulse.h"
#include "support/PrivateSystemBus.h"
#include "support/SanitizedProgram.h"
#include "support/SsdpPeerSockets.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

constexpr const char* kRendererUDN = "net:uuid:0a1b2c3d-0000-1111-2222-333344445555";

// A UPnP renderer on 127.0.0.1: it answers every search and serves its
// description, and takes every other request (its controls, its icons)
// without ever answering.
class UnansweringRenderer {
public:
    UnansweringRenderer()
        : http_([this](const LocalHttpServer::Request& request) {
              if (request.target == "/description.xml")
                  return LocalHttpServer::Reply{LocalHttpServer::response(200, description_, {{"Content-Type", "text/xml"}})};
              return LocalHttpServer::Reply{"", true};
          }) {
        std::ifstream file(std::string(QUAVEL_SOURCE_DIR) + "/tests/fixtures/upnp/renderer.xml");
        std::stringstream bytes;
        bytes << file.rdbuf();
        description_ = bytes.str();
        listener_ = ssdpListener(kNamespaceAddress);
        ready_ = listener_.valid();
        // Its answers come from the address its description is served on.
        sender_ = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in own = ipv4Address("127.0.0.1", 0);
        ready_ = ready_ && ::bind(sender_.get(), reinterpret_cast<sockaddr*>(&own), sizeof own) == 0;
        thread_ = std::thread([this] { answerSearches(); });
    }
    ~UnansweringRenderer() {
        ending_ = true;
        thread_.join();
    }
    UnansweringRenderer(const UnansweringRenderer&) = delete;
    UnansweringRenderer& operator=(const UnansweringRenderer&) = delete;

    bool ready() const { return ready_ && !description_.empty(); }
    // A request other than for its description has come (and waits).
    bool called() const {
        for (const LocalHttpServer::Request& r : http_.requests())
            if (r.method == "POST") return true;
        return false;
    }

private:
    void answerSearches() {
        const std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
                                   "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nLOCATION: " +
                                   http_.url("/description.xml") + "\r\n\r\n";
        while (!ending_) {
            pollfd p{listener_.get(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(listener_.get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0 || std::string_view(buffer, size_t(n)).substr(0, 8) != "M-SEARCH") continue;
            ::sendto(sender_.get(), answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        }
    }

    std::string description_;
    LocalHttpServer http_;
    UniqueFd listener_, sender_;
    bool ready_ = false;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// How many threads of the process `pid` are named `name`.
int threadsNamed(qint64 pid, const std::string& name) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string named;
        if (std::getline(comm, named) && named == name) ++count;
    }
    return count;
}

// Polls `done` for at most `seconds`.
bool within(double seconds, const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > seconds * 1000) return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(SanitizedProgramQuit, WithAListingLookupsAndARendererCallUnderWayLeavesNoWorkPastMain) {
    ASSERT_TRUE(namespaceNetwork());
    // The server played into, stopped while it plays; made before the
    // display's session bus, whose name the other server takes.
    PrivatePulse speakers({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(speakers.ready()) << "PulseAudio is needed";
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why, true)) << why;
    PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    ASSERT_TRUE(pulse.ready()) << "PulseAudio is needed";
    UnansweringRenderer renderer;
    ASSERT_TRUE(renderer.ready());

    // The artist's portrait is found (its Wikidata entry names a picture on
    // Commons), and its download, like every lyrics lookup, never answered.
    FakeMusicServices services;
    const std::string artist = "11111111-1111-4111-8111-111111111111";
    services.answer("/mb/ws/2/artist?", 200, R"({"artists":[{"id":")" + artist + R"(","name":"The Band","score":100}]})");
    services.answer("/mb/ws/2/artist/" + artist, 200,
                    R"({"id":")" + artist + R"(","name":"The Band","type":"Group",)"
                    R"("relations":[{"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q1"}}]})");
    services.answer("/wd/wiki/Special:EntityData/Q1.json", 200,
                    R"({"entities":{"Q1":{"claims":{"P18":[{"mainsnak":{"datavalue":{"value":"Band.jpg"}}}]}}}})");
    services.hold(FakeMusicServices::kCommons);
    services.hold(FakeMusicServices::kLyrics);

    const std::string root = makeTempDir("quit-sanitized");
    ASSERT_TRUE(writeSineFolder(root + "/music", 60));
    const std::string track = root + "/music/long.flac";
    ASSERT_EQ(runTool("metaflac", {"--set-tag=ARTIST=The Band", "--set-tag=TITLE=Tone", "--set-tag=ALBUM=Tones", track}, 30)
                  .exitCode,
              0);
    std::filesystem::last_write_time(track, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));

    const std::string answering = "Sanitized Quit Renderer";
    SanitizedRenderer player(answering, "5e1f0000-0000-4000-8000-00000000a5a1", 49496);
    ASSERT_TRUE(player.start(root + "/gmediarender.log"));

    RunningQuavel app(root + "/app");
    // Playback goes through ALSA's plug to a sound server; four more devices
    // are another one, which does not answer, under four socket names: the
    // listing probes each in turn, and then looks again at those it left out.
    std::string devices = "pcm.quavelspeakers {\n  type pulse\n  server \"" + speakers.server() +
                          "\"\n  device \"nul\"\n}\npcm.!default {\n  type plug\n  slave.pcm \"quavelspeakers\"\n}\n";
    for (int i = 1; i <= 4; ++i) {
        const std::string link = root + "/server" + std::to_string(i);
        ASSERT_EQ(::symlink(pulse.server().substr(5).c_str(), link.c_str()), 0);
        devices += "pcm.quavelstopped" + std::to_string(i) + " {\n  type pulse\n  server \"unix:" + link +
                   "\"\n  device \"nul\"\n  hint { show on description \"Stopped " + std::to_string(i) + "\" }\n}\n";
    }
    ASSERT_TRUE(writeFile(app.home() + "/.asoundrc", devices));
    prepareSanitizedProgram(app, root, services);
    PrivateSystemBus systemBus(root);
    ASSERT_TRUE(systemBus.ready()) << "dbus-daemon is needed";
    app.setEnvironment("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address());
    ASSERT_TRUE(app.addLibraryFolder(root + "/music"));
    pulse.freeze(true);
    ASSERT_TRUE(app.start(&why, 120)) << why;
    ASSERT_TRUE(app.waitForLibrary(1, 120)) << app.output();
    ASSERT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200) << app.output();
    ASSERT_TRUE(app.waitForState("playing", 60)) << app.output();
    // The minute-long track plays on however long the steps below take on a
    // loaded machine (the sanitized program on two busy cores took longer).
    ASSERT_EQ(app.call("POST", "/v1/control", R"({"action": "repeat", "mode": "all"})").code, 200) << app.output();

    // The lyrics of the track playing, in the main window's drawer.
    const std::string main = [] {
        std::string found;
        within(60, [&] {
            const ToolResult r = runTool("xdotool", {"search", "--onlyvisible", "--name", "^Quavel$"}, 30);
            found = r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
            return !found.empty();
        });
        return found;
    }();
    ASSERT_FALSE(main.empty()) << app.output();
    ASSERT_TRUE(PrivateDisplay::activate(main));
    ASSERT_EQ(runTool("xdotool", {"key", "--clearmodifiers", "ctrl+shift+l"}, 30).exitCode, 0);
    EXPECT_TRUE(within(60, [&] { return asked(services, FakeMusicServices::kLyrics); }))
        << "no lyrics lookup came\n" << app.output();
    EXPECT_TRUE(within(60, [&] { return asked(services, FakeMusicServices::kCommons); }))
        << "no portrait download came\n" << app.output();

    // Played on the renderer that answers once discovery lists it, then here
    // again, where the server then stops.
    const std::string here = outputNow(app);
    ASSERT_FALSE(here.empty()) << app.output();
    const auto choose = [&](const std::string& output) {
        return within(60, [&] { return app.call("POST", "/v1/output", Json{{"device", output}}.dump()).code == 200; });
    };
    ASSERT_TRUE(choose(answering)) << app.output();
    ASSERT_TRUE(playingOn(app, answering)) << app.call("GET", "/v1/status").body.dump() << "\n" << app.output();
    ASSERT_TRUE(choose(here)) << app.output();
    ASSERT_TRUE(playingOn(app, here)) << app.call("GET", "/v1/status").body.dump() << "\n" << app.output();
    speakers.freeze(true);

    // The renderer that answers nothing once discovery lists it, chosen as
    // the output: playback goes on here while it connects.
    ASSERT_TRUE(choose(kRendererUDN)) << app.output();
    ASSERT_TRUE(within(60, [&] { return renderer.called(); })) << "no renderer call came\n" << app.output();
    // The browsers' threads wait on the bus for the daemon.
    EXPECT_GE(threadsNamed(app.pid(), "Quavel.dnssd"), 2);

    app.quit();
    const std::optional<int> code = app.waitForEnd(120);
    pulse.freeze(false);
    speakers.freeze(false);
    const std::string output = app.output();
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
    EXPECT_EQ(output.find("work still under way at exit"), std::string::npos) << output;
    EXPECT_EQ(output.find("still under way after"), std::string::npos) << output;
    // No thread of ours is left: the renderer's call was cancelled and its
    // thread joined, the queues' threads and the calls' ended.
    EXPECT_EQ(app.threadsLeft(), std::vector<std::string>{}) << output;
}

}  // namespace
}  // namespace quavel::test
