// The media server beside floods of connections from many hosts of the home
// network, over real sockets: a renderer given a URL keeps its streams and
// gets every fetch whole. The program runs as the first process of its own
// user and network namespaces.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Network/MediaServer.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/UniqueFd.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

constexpr const char* kRenderer = "127.0.0.10";
constexpr int kHosts = 250;

bool namespaceReady() {
    static const bool ready = [] {
        if (::getpid() != 1) {
            ADD_FAILURE() << "run through ctest: the test needs its own namespaces";
            return false;
        }
        const test::ToolResult r = test::runTool("ip", {"link", "set", "lo", "up"}, 10);
        if (r.exitCode != 0) {
            ADD_FAILURE() << "ip link: " << r.err;
            return false;
        }
        raiseOpenFileLimit();
        return true;
    }();
    return ready;
}

std::string host(int i) { return "127.1.0." + std::to_string(1 + i % kHosts); }

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

// A request for the URL's path, from the renderer's address unless said. Its
// small receive window keeps a stream that is not read open on the server.
UniqueFd ask(uint16_t port, const std::string& path, const std::string& range = {}, const char* address = kRenderer) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int window = 64 * 1024;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &from.sin_addr);
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        fd.reset();
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n" +
                                (range.empty() ? "" : "Range: bytes=" + range + "\r\n") + "\r\n";
    if (fd) ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// The body that arrived on fd until the server closed it; nullopt without a
// head or when the body is not as long as its head said.
std::optional<std::string> body(const UniqueFd& fd, double wait = 20) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    while (fd && std::chrono::steady_clock::now() < end) {
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n <= 0) break;
        text.append(chunk, size_t(n));
    }
    const size_t split = text.find("\r\n\r\n");
    const size_t length = text.find("Content-Length: ");
    if (split == std::string::npos || length == std::string::npos || length > split) return std::nullopt;
    std::string out = text.substr(split + 4);
    if (out.size() != std::stoull(text.substr(length + 16))) return std::nullopt;
    return out;
}

// Whether the head of an answer arrived on fd within `wait`; it is left unread.
bool answered(const UniqueFd& fd, double wait = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    while (fd && std::chrono::steady_clock::now() < end) {
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char head[4096];
        const ssize_t n = ::recv(fd.get(), head, sizeof head, MSG_PEEK);
        if (n <= 0) return false;
        if (std::string_view(head, size_t(n)).find("\r\n\r\n") != std::string_view::npos) return true;
        if (size_t(n) == sizeof head) return false;
    }
    return false;
}

class MediaFlood : public ::testing::Test {
protected:
    MediaFlood() {
        EXPECT_TRUE(namespaceReady());
        content = pattern(8 << 20);  // more than the sockets between them buffer
        test::writeFile(dir + "/song.flac", content);
        test::writeFile(dir + "/short.flac", content.substr(0, 1 << 19));
        const std::string url = *server.url(dir + "/song.flac", kRenderer);
        path = url.substr(url.find("/m/"));
        const std::string shortURL = *server.url(dir + "/short.flac", kRenderer);
        shortPath = shortURL.substr(shortURL.find("/m/"));
    }
    // A whole fetch of the short file.
    bool fetchedWhole() { return body(ask(server.port(), shortPath)) == content.substr(0, 1 << 19); }

    const std::string dir = test::makeTempDir("mediaflood");
    MediaServer server;
    std::string content;
    std::string path;       // streamed
    std::string shortPath;  // fetched whole
};

// A renderer streams over two connections (read slowly, so both stay open)
// while 250 hosts each come with one idle connection, and meanwhile fetches
// the file whole, again and again.
TEST_F(MediaFlood, ARenderersStreamsAndFetchesStayWholeBeside250IdleHosts) {
    std::vector<UniqueFd> streams;
    streams.push_back(ask(server.port(), path));
    streams.push_back(ask(server.port(), path, "1000-"));
    std::deque<UniqueFd> idle;
    int whole = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < kHosts; ++i) {
            idle.emplace_back(test::connectLoopback(server.port(), host(i).c_str()));
            while (idle.size() > 2 * kHosts) idle.pop_front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        whole += fetchedWhole();
    }
    EXPECT_EQ(whole, 6);
    EXPECT_TRUE(body(streams[0]) == content) << "the renderer's first stream was cut";
    EXPECT_TRUE(body(streams[1]) == content.substr(1000)) << "the renderer's second stream was cut";
}

// The token is no secret on the network (a control point reads it from the
// renderer): 63 hosts fetch the renderer's own URL and hold their fetches
// unread, filling the server but for one place, before the renderer opens
// its two streams. Ten times over, each on a server of its own: the places
// of the last round's fetches are free once their hosts' resets reach it.
TEST_F(MediaFlood, ARenderersStreamsStayWholeBeside63HostsFetchingItsURL) {
    int whole = 0;
    for (int round = 0; round < 10; ++round) {
        MediaServer own;
        const std::string url = *own.url(dir + "/song.flac", kRenderer);
        const std::string streamed = url.substr(url.find("/m/"));
        std::vector<UniqueFd> fetches;
        for (int i = 0; i < 63; ++i) fetches.push_back(ask(own.port(), streamed, {}, host(i).c_str()));
        int heads = 0;
        for (const UniqueFd& fetch : fetches) heads += answered(fetch);
        ASSERT_EQ(heads, 63) << "round " << round;  // all of them answered: the server is full but for one place
        UniqueFd first = ask(own.port(), streamed);
        UniqueFd second = ask(own.port(), streamed, "1000-");
        const bool firstWhole = body(first) == content;
        whole += firstWhole && body(second) == content.substr(1000);
    }
    EXPECT_EQ(whole, 10);
}

// Hosts that open connections and let them go as fast as they can: the
// burst a server accepts at once never pushes out a renderer's request.
TEST_F(MediaFlood, ARenderersFetchesAreWholeDuringAChurningFlood) {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> made{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < 2; ++t)
        flood.emplace_back([&, t] {
            std::deque<UniqueFd> held;
            for (int i = t; !stop.load(); i += 2) {
                held.emplace_back(test::connectLoopback(server.port(), host(i).c_str()));
                ::send(held.back().get(), "GET /m/", 7, MSG_NOSIGNAL);
                made.fetch_add(1);
                while (held.size() > 200) held.pop_front();
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    const uint64_t before = made.load();
    // Two streams, read once the flood is over: whatever the flood took is cut short.
    std::vector<UniqueFd> streams;
    int whole = 0;
    for (int round = 0; round < 6; ++round) {
        if (round % 3 == 0) streams.push_back(ask(server.port(), path, "1000-"));
        whole += fetchedWhole();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop.store(true);
    for (std::thread& t : flood) t.join();
    std::cout << "flood: " << int((made.load() - before) / seconds) << " connections a second\n";
    EXPECT_EQ(whole, 6);
    int streamed = 0;
    for (const UniqueFd& stream : streams) streamed += body(stream) == content.substr(1000);
    EXPECT_EQ(streamed, 2);
}

}  // namespace
}  // namespace quavel
