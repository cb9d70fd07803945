// Floods of connections from thousands of addresses of one IPv6 /64, as a
// single machine on the home network can make them, and from many hosts and
// many /64s at once, against the phone remote's server over real sockets.
// The program runs as the first process of its own user and network
// namespaces: the /64s are routed to its loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "Platform/OpenFileLimit.h"
#include "Remote/RemoteHarness.h"
#include "support/Loopback.h"
#include "support/Tools.h"

#ifndef IPV6_FREEBIND
#define IPV6_FREEBIND 78
#endif

namespace quavel {
namespace {

using namespace quavel::test;

constexpr int kAddresses = 2048;
constexpr size_t kHeldByTheFlood = 400;  // connections the flooding host keeps open at once

bool namespaceReady() {
    static const bool ready = [] {
        if (::getpid() != 1) {
            ADD_FAILURE() << "run through ctest: the test needs its own namespaces";
            return false;
        }
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"link", "set", "lo", "up"},
                 {"-6", "route", "add", "local", "fd00:59::/64", "dev", "lo"},
                 {"-6", "route", "add", "local", "fd00:60::/48", "dev", "lo"}}) {
            const ToolResult r = runTool("ip", args, 10);
            if (r.exitCode != 0) {
                ADD_FAILURE() << "ip " << args[0] << ": " << r.err;
                return false;
            }
        }
        raiseOpenFileLimit();
        return true;
    }();
    return ready;
}

// A connection to [::1]:port from `from`, any address of the routed /64s,
// or to 127.0.0.1:port from an IPv4 loopback address.
int connectFrom(const std::string& from, uint16_t port) {
    if (from.find(':') == std::string::npos) return connectLoopback(port, from.c_str());
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_FREEBIND, &on, sizeof on);
    sockaddr_in6 source{};
    source.sin6_family = AF_INET6;
    inet_pton(AF_INET6, from.c_str(), &source.sin6_addr);
    sockaddr_in6 target{};
    target.sin6_family = AF_INET6;
    target.sin6_port = htons(port);
    target.sin6_addr = in6addr_loopback;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string floodAddress(int i) {
    char text[64];
    std::snprintf(text, sizeof text, "fd00:59::1:%x", i);
    return text;
}

// A flood: each new connection from the next of its addresses, the oldest
// of its own let go past kHeldByTheFlood.
struct Flood {
    explicit Flood(uint16_t p, std::function<std::string(int)> a = floodAddress, int n = kAddresses)
        : port(p), address(std::move(a)), addresses(n) {}
    uint16_t port;
    std::function<std::string(int)> address;
    int addresses;
    std::deque<int> held;
    int next = 0;
    ~Flood() {
        for (int fd : held) ::close(fd);
    }
    // answered: each connection waits for its reply before the next is made.
    void wave(int count, const std::string& bytes, bool answered = false) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectFrom(address(next++ % addresses), port);
            if (fd < 0) continue;
            if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (answered) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 5000);
            }
            held.push_back(fd);
            while (held.size() > kHeldByTheFlood) {
                ::close(held.front());
                held.pop_front();
            }
            if (i % 64 == 0) QCoreApplication::processEvents();
        }
    }
};

// 2,048 addresses of the /64 that holds the paired phone too: answered 401,
// their connections close, and the phone's event stream stays through them
// all; idle connections of the same /64 hold their share at most, so a slow
// phone elsewhere on the network is answered during the flood, every time.
TEST(RemoteFlood, APairedPhonesStreamStaysAndASlowPhoneIsAnsweredDuringAFloodFrom2048Addresses) {
    ASSERT_TRUE(namespaceReady());
    RemoteHarness h(0, [](RemoteServer::Options& o) { o.bindAddress = "::"; });
    const uint16_t port = h.start();
    const std::string token = h.pair();
    ASSERT_FALSE(token.empty());

    const int stream = connectFrom("fd00:59::2", port);
    ASSERT_GE(stream, 0);
    const std::string events = request("GET", "/events", {cookie(token)});
    ::send(stream, events.data(), events.size(), MSG_NOSIGNAL);
    h.settle();
    ASSERT_EQ(h.server->streams(), 1u);

    Flood flood{port};
    flood.wave(kAddresses, request("GET", "/api/v1/status"), true);
    h.settle();
    EXPECT_EQ(h.server->streams(), 1u) << "the paired phone's stream was taken for unpaired peers";

    const std::string session = request("GET", "/session");
    int answered = 0;
    for (int round = 0; round < 10; ++round) {
        OpenConnection phone(port, session.substr(0, 20));
        h.settle();
        flood.wave(512, "GET /");  // requests that never end, more than the server holds
        h.settle();
        phone.send(session.substr(20));
        if (phone.readUntil([](const std::string& t) { return t.ends_with("}"); }, 10) && statusOf(phone.text()) == 200)
            ++answered;
    }
    EXPECT_EQ(answered, 10);
    EXPECT_EQ(h.server->streams(), 1u);
    ::close(stream);
}

// Reads until the peer closes or `wait` seconds pass.
std::string replyOn(int fd, double wait) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        text.append(chunk, size_t(n));
    }
    return text;
}

// A slow paired phone, its event stream open, during floods that spread
// their connections over many groups of addresses: many IPv4 hosts, many
// /64s, or other hosts of the phone's own /64. Each of its requests arrives
// in two pieces with the flood in between; every one is answered, and its
// stream stays.
TEST(RemoteFlood, ASlowPairedPhoneIsAnsweredDuringFloodsOverManyGroups) {
    ASSERT_TRUE(namespaceReady());
    struct Case {
        const char* name;
        std::string phone;
        int groups;
        std::function<std::string(int)> address;
    };
    auto alias = [](int i) { return "127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250); };
    auto slash64 = [](int i) {
        char text[64];
        std::snprintf(text, sizeof text, "fd00:60:0:%x::1", i);
        return std::string(text);
    };
    auto ownSlash64 = [](int i) {
        char text[64];
        std::snprintf(text, sizeof text, "fd00:59::2:%x", i);
        return std::string(text);
    };
    const std::vector<Case> cases{
        {"250 IPv4 hosts", "127.0.0.2", 250, alias},
        {"190 IPv4 hosts", "127.0.0.2", 190, alias},
        {"256 /64s", "fd00:59::2", 256, slash64},
        {"1,024 /64s", "127.0.0.2", 1024, slash64},
        {"16 hosts of the phone's /64", "fd00:59::2", 16, ownSlash64},
    };
    constexpr int kRounds = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteHarness h(0, [](RemoteServer::Options& o) { o.bindAddress = "::"; });
        const uint16_t port = h.start();
        const std::string token = h.pair();
        ASSERT_FALSE(token.empty());
        const int stream = connectFrom(c.phone, port);
        ASSERT_GE(stream, 0);
        const std::string events = request("GET", "/events", {cookie(token)});
        ::send(stream, events.data(), events.size(), MSG_NOSIGNAL);
        h.settle();
        ASSERT_EQ(h.server->streams(), 1u);

        Flood flood{port, c.address, c.groups};
        flood.wave(300, "GET /");
        const std::string session = request("GET", "/session", {cookie(token)});
        int answered = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int phone = connectFrom(c.phone, port);
            ASSERT_GE(phone, 0);
            ::send(phone, session.data(), 20, MSG_NOSIGNAL);
            h.settle();
            flood.wave(400, "GET /");  // requests that never end, more than the server holds
            h.settle();
            ::send(phone, session.data() + 20, session.size() - 20, MSG_NOSIGNAL);
            const std::string reply = replyOn(phone, 5);
            if (statusOf(reply) == 200 && bodyOf(reply).value("paired", false)) ++answered;
            ::close(phone);
        }
        EXPECT_EQ(answered, kRounds);
        EXPECT_EQ(h.server->streams(), 1u) << "the phone's event stream was taken";
        ::close(stream);
    }
}

}  // namespace
}  // namespace quavel
