// Reading the kernel's socket tables to learn who listens on a loopback port.

#include <gtest/gtest.h>
#include <unistd.h>

#include "Bridge/ListenerOwner.h"
#include "support/LocalHttpServer.h"

using namespace quavel::mcp;

namespace {

constexpr int kPort = 47847;  // BAE7
// An invented user id, handed to the function together with the tables, so the cases do not depend
// on who runs the tests.
constexpr uid_t kMe = 1000;
const std::string kTitles =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string row(const std::string& local, const std::string& state, uid_t uid) {
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " +
           std::to_string(uid) + "        0 12345 1 0000000000000000 100 0 0 10 0\n";
}
// The IPv6 table has the same columns, with an address of 32 hex digits.
std::string row6(const std::string& local, const std::string& state, uid_t uid) {
    return "   0: " + local + " 00000000000000000000000000000000:0000 " + state +
           " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 12345 1 0 100 0 0 10 0\n";
}

const std::string kAny6 = "00000000000000000000000000000000";
const std::string kMapped127 = "0000000000000000FFFF00000100007F";
const std::string kLoop6 = "00000000000000000000000001000000";  // ::1

TEST(ListenerOwner, TableCases) {
    struct Case {
        const char* what;
        std::string tcp, tcp6;
        ListenerState expected;
    };
    // A foreign listener outweighs an own one: with both present the answer is Foreign. The
    // wildcard and mapped IPv6 addresses count because such a socket can receive IPv4 connections,
    // whereas ::1 cannot.
    const std::vector<Case> cases = {
        {"nothing", "", "", ListenerState::Missing},
        {"mine on 127.0.0.1", row("0100007F:BAE7", "0A", kMe), "", ListenerState::Own},
        {"mine on 0.0.0.0", row("00000000:BAE7", "0A", kMe), "", ListenerState::Own},
        {"another user's on 127.0.0.1", row("0100007F:BAE7", "0A", 1001), "", ListenerState::Foreign},
        {"another user's on 0.0.0.0", row("00000000:BAE7", "0A", 0), "", ListenerState::Foreign},
        {"another user's on ::", "", row6(kAny6 + ":BAE7", "0A", 1001), ListenerState::Foreign},
        {"another user's on ::ffff:127.0.0.1", "", row6(kMapped127 + ":BAE7", "0A", 1001), ListenerState::Foreign},
        {"mine, and another user's on ::", row("0100007F:BAE7", "0A", kMe), row6(kAny6 + ":BAE7", "0A", 7),
         ListenerState::Foreign},
        {"another port", row("0100007F:BAE8", "0A", 1001), "", ListenerState::Missing},
        {"a connection, not a listener", row("0100007F:BAE7", "01", 1001), "", ListenerState::Missing},
        {"another address", row("0200007F:BAE7", "0A", 1001) + row("0101A8C0:BAE7", "0A", 1001), "",
         ListenerState::Missing},
        {"::1 cannot take 127.0.0.1", "", row6(kLoop6 + ":BAE7", "0A", 1001), ListenerState::Missing},
        {"a garbled row", "   0: zz:BAE7 x 0A\n", "", ListenerState::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loopbackListener(kPort, kMe, kTitles + c.tcp, kTitles + c.tcp6), c.expected);
    }
}

TEST(ListenerOwner, ThisProcessesOwnServerIsFoundInTheRealTables) {
    quavel::test::LocalHttpServer server([](const auto&) { return quavel::test::LocalHttpServer::Reply{}; });
    // The overload with only a port reads the live tables and compares with the current user.
    EXPECT_EQ(loopbackListener(server.port()), ListenerState::Own);
}

TEST(ListenerOwner, AClosedPortIsMissing) {
    int port;
    {
        // The port comes from a server that is destroyed at the end of this block, so the number
        // is a real one that was in use a moment ago.
        quavel::test::LocalHttpServer server([](const auto&) { return quavel::test::LocalHttpServer::Reply{}; });
        port = server.port();
    }
    EXPECT_EQ(loopbackListener(port), ListenerState::Missing);
}

}  // namespace
