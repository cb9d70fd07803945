// Floods of connections from thousands of addresses of one IPv6 /64, as a
// single machine on the home network can make them, against the phone
// remote's server over real sockets. The program runs as the first process
// of its own user and network namespaces: the /64 is routed to its loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <deque>

#include "Platform/OpenFileLimit.h"
#include "Remote/RemoteHarness.h"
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
                 {"link", "set", "lo", "up"}, {"-6", "route", "add", "local", "fd00:59::/64", "dev", "lo"}}) {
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

// A connection to [::1]:port from `from`, any address of the routed /64.
int connectFrom(const std::string& from, uint16_t port) {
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

// One host's flood: each new connection from the next of its addresses, the
// oldest of its own let go past kHeldByTheFlood.
struct Flood {
    uint16_t port;
    std::deque<int> held;
    int next = 0;
    ~Flood() {
        for (int fd : held) ::close(fd);
    }
    // answered: each connection waits for its reply before the next is made.
    void wave(int count, const std::string& bytes, bool answered = false) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectFrom(floodAddress(next++ % kAddresses), port);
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

}  // namespace
}  // namespace quavel
