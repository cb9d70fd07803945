// The server's life cycle and connections over real loopback sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"
#include "Remote/RemoteHarness.h"
#include "support/MalformedHeaderLines.h"
#include "support/Tools.h"

using namespace quavel;
using namespace quavel::test;

TEST(RemoteServer, SessionOfAnUnpairedPhoneIsByteExact) {
    RemoteHarness h;
    const uint16_t port = h.start();
    const Exchange e = talk(port, request("GET", "/session"));
    EXPECT_TRUE(e.closed);
    // The body is 26 bytes. Its keys are in sorted order, and name is present but empty, so a
    // client can read both fields before pairing.
    EXPECT_EQ(e.reply,
              "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 26\r\n"
              "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
              "X-Frame-Options: DENY\r\nConnection: close\r\n\r\n{\"name\":\"\",\"paired\":false}");
}

TEST(RemoteServer, PeersOutsideThePrivateRangesGetNoReply) {
    RemoteHarness h;
    const uint16_t port = h.start();
    for (const char* outside : {"8.8.8.8", "100.64.0.1", "172.32.0.1", "2001:db8::1"}) {
        // The connection itself comes from loopback; this replaces the peer address the server
        // judges, and can change between connections.
        h.peer = outside;
        const Exchange e = talk(port, request("GET", "/"));
        EXPECT_TRUE(e.closed) << outside;
        // Not even an error status is sent, so an outside peer learns nothing about what listens
        // here.
        EXPECT_EQ(e.reply, "") << outside;
    }
    // The IPv6 form of an IPv4 address is judged by the IPv4 address inside it, and fd00::1 is a
    // unique local address.
    for (const char* home : {"192.168.1.20", "10.0.0.5", "::ffff:192.168.1.20", "fd00::1"}) {
        h.peer = home;
        EXPECT_EQ(statusOf(talk(port, request("GET", "/")).reply), 200) << home;
    }
}

TEST(RemoteServer, PageIsServedAtBothPathsWithCurl) {
    RemoteHarness h;
    const uint16_t port = h.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // With -i curl prints the head too, so comparing the two outputs covers headers and body. A
    // header that varied from one request to the next would break the comparison.
    const ToolResult root = runToolServing("curl", {"-sS", "-i", base + "/"});
    const ToolResult index = runToolServing("curl", {"-sS", "-i", base + "/index.html"});
    ASSERT_EQ(root.exitCode, 0) << root.err;
    EXPECT_EQ(root.out, index.out);
    EXPECT_NE(root.out.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(root.out.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(root.out.find("<html"), std::string::npos);
}

TEST(RemoteServer, OneBoundedRequestPerConnection) {
    RemoteHarness h;
    const uint16_t port = h.start();
    const std::string token = h.pair();
    ASSERT_FALSE(token.empty());
    // 8,000,000 bytes in all is still read (and answered); one more is refused unread.
    const std::string head = "POST /api/v1/control HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie(token) + "\r\nContent-Length: ";
    // Builds a request of exactly the given total size, head included. The probe holds seven zeros
    // where the length goes, and the real length is padded to seven digits, so the head keeps its
    // size whatever the body's. The body is what remains of the total, filled with spaces.
    auto sized = [&](size_t total) {
        std::string probe = head + "0000000\r\n\r\n";
        const size_t body = total - probe.size();
        char length[16];
        std::snprintf(length, sizeof length, "%07zu", body);
        return head + length + "\r\n\r\n" + std::string(body, ' ');
    };
    // The 400 tells that the body was taken in and parsed; a refusal for size would be 413. The
    // limit covers head and body together, not the body alone.
    const Exchange fits = talk(port, sized(8'000'000), 20);
    EXPECT_EQ(statusOf(fits.reply), 400) << "the body is read and found not to be JSON";
    const Exchange over = talk(port, sized(8'000'001), 20);
    EXPECT_TRUE(over.closed);
    EXPECT_EQ(statusOf(over.reply), 413);
    // A header name with a space before its colon: no header to one reader, a header to another.
    EXPECT_EQ(statusOf(talk(port, "GET /session HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length : 0\r\n\r\n").reply), 400);
    // Bytes after the first request are never read as a second one.
    const Exchange two = talk(port, request("GET", "/session") + request("GET", "/session"));
    // The search starts at 5 to step over the reply's own status line. Another hit would mean that
    // the second request had been answered too.
    EXPECT_EQ(two.reply.find("HTTP/1.1", 5), std::string::npos);
}

// Lines that readers of the same bytes take in different ways are refused.
TEST(RemoteServer, FoldedAndColonlessHeaderLinesAreBadRequests) {
    RemoteHarness h;
    const uint16_t port = h.start();
    // Each row gets a connection of its own, since the server closes after one reply.
    for (const test::MalformedHeaderLine& c : test::kMalformedHeaderLines) {
        const Exchange e = talk(port, "GET /session HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(c.lines) + "\r\n\r\n");
        EXPECT_TRUE(e.closed) << c.what;
        EXPECT_EQ(statusOf(e.reply), 400) << c.what << ": " << e.reply;
    }
    // A well-formed request afterwards shows that the refusals left the server working.
    EXPECT_EQ(statusOf(talk(port, request("GET", "/session")).reply), 200);
}

// An unpaired peer cannot make the server hold bodies: the routes open to
// every peer take a few KiB at most, refused from the announced length
// before a byte of the body is read; and paired devices' bodies share one
// budget while they are read.
TEST(RemoteServer, OpenRoutesRefuseLargeBodiesUnreadAndBodiesShareOneBudget) {
    // One body of 6,000 bytes fits in 10,000 but two do not, so the second request below must meet
    // a full budget.
    RemoteHarness h(0, [](RemoteServer::Options& o) { o.bodyBudget = 10'000; });
    const uint16_t port = h.start();
    // Writes only the head with its announced length. Leaving the body out, or sending part of it,
    // is what shows when the server decides.
    auto head = [](const std::string& target, size_t length, const std::vector<std::string>& extra = {},
                   const std::string& method = "POST") {
        std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const std::string& line : extra) out += line + "\r\n";
        return out + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    auto answered = [](const std::string& t) { return t.find("\r\n\r\n") != std::string::npos; };
    OpenConnection pairing(port, head("/pair", 7'900'000));
    ASSERT_TRUE(pairing.readUntil(answered));
    EXPECT_EQ(statusOf(pairing.text()), 413);
    // One byte over the limit is the smallest length to be refused. It is sent with GET, so the
    // limit follows the announced length and not the method.
    OpenConnection page(port, head("/session", RemoteServer::kPublicBody + 1, {}, "GET"));
    ASSERT_TRUE(page.readUntil(answered));
    EXPECT_EQ(statusOf(page.text()), 413);

    const std::string token = h.pair();
    ASSERT_FALSE(token.empty());
    const std::string body(6'000, ' ');
    // Only 100 of the 6,000 bytes are sent, so this request stays open and keeps its share of the
    // budget.
    OpenConnection first(port, head("/api/v1/control", body.size(), {cookie(token)}) + body.substr(0, 100));
    h.settle();  // its head is read and its body awaited
    // The budget has to count announced lengths: the 100 bytes received plus 6,000 would still fit
    // in 10,000, while 6,000 plus 6,000 does not. The answer comes though no body byte was sent.
    OpenConnection second(port, head("/api/v1/control", body.size(), {cookie(token)}));
    ASSERT_TRUE(second.readUntil(answered));
    EXPECT_EQ(statusOf(second.text()), 503) << "the budget is taken";
    // The refusal of the second request must not have disturbed the first, which can still be
    // completed.
    first.send(body.substr(100));
    ASSERT_TRUE(first.readUntil([](const std::string& t) { return t.ends_with("}"); }));
    EXPECT_EQ(statusOf(first.text()), 400) << "read whole, and found not to be JSON";
    // The same size that was refused a moment ago is accepted once the first body is done with. A
    // share that was not given back would show here as 503.
    EXPECT_EQ(statusOf(talk(port, head("/api/v1/control", body.size(), {cookie(token)}) + body).reply), 400)
        << "the budget is back";
}

// During a flood of connections from one host, a slow phone on another host
// that sends its request in two pieces is still answered: a full server
// makes room from the address holding the most connections.
TEST(RemoteServer, AFloodingHostPushesOutItsOwnConnectionsNotAnotherHostsRequest) {
    RemoteHarness h(0, [](RemoteServer::Options& o) { o.maxConnections = 8; });
    const uint16_t port = h.start();
    const std::string bytes = request("GET", "/session");
    OpenConnection phone(port, bytes.substr(0, 20), "127.0.0.9");
    // The phone must be in before the flood starts. It is then the oldest connection, and closing
    // simply by age would hit it first.
    h.settle();
    std::vector<std::unique_ptr<OpenConnection>> flood;
    for (int i = 0; i < 24; ++i) flood.push_back(std::make_unique<OpenConnection>(port, "GET /", "127.0.0.2"));
    // 25 connections in 8 places: 17 have to go.
    std::vector<bool> gone(flood.size(), false);
    bool phoneGone = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        size_t count = 0;
        // A connection once seen closed stays counted, so the total cannot fall between rounds.
        // Each probe waits at most 10 ms, which keeps a round over all 24 short.
        for (size_t i = 0; i < flood.size(); ++i) count += (gone[i] = gone[i] || flood[i]->closedWithin(0.01));
        phoneGone = phoneGone || phone.closedWithin(0.01);
        // The phone is included in the count, so the wait also ends if it was wrongly closed, and
        // the check below then reports it.
        return count + phoneGone >= 17;
    }, 20000));
    EXPECT_FALSE(phoneGone);
    // The rest of the request arrives only after the flood has been thinned out, so the connection
    // must have kept the first piece.
    phone.send(bytes.substr(20));
    ASSERT_TRUE(phone.readUntil([](const std::string& t) { return t.ends_with("}"); }));
    EXPECT_EQ(statusOf(phone.text()), 200);
}

// A phone unpaired, by itself or in the window, is a stranger again at the
// address it showed: with the server full, its slow request goes before
// another stranger's.
TEST(RemoteServer, AnUnpairedPhonesAddressIsAStrangersAgain) {
    auto whole = [](const std::string& t) { return t.ends_with("}"); };
    for (const bool byItself : {true, false}) {
        SCOPED_TRACE(byItself ? "unpaired by the phone" : "forgotten in the window");
        RemoteHarness h(0, [](RemoteServer::Options& o) { o.maxConnections = 3; });
        const uint16_t port = h.start();
        const std::string token = h.pair();
        OpenConnection seen(port, request("GET", "/session", {cookie(token)}), "127.0.0.9");
        ASSERT_TRUE(seen.readUntil(whole));
        // The connection must be gone before the next step, or it would hold one of the three
        // places and upset the count.
        ASSERT_TRUE(seen.closedWithin(2));
        if (byItself) {
            OpenConnection bye(port, request("POST", "/unpair", {cookie(token)}), "127.0.0.9");
            ASSERT_TRUE(bye.readUntil(whole));
            ASSERT_TRUE(bye.closedWithin(2));
        } else {
            // A device is identified by the SHA-256 of its token in hex, so the test can name it
            // without reading the list.
            h.server->forget(Crypto::sha256Hex(token));
            h.server->sync();
        }
        const std::string bytes = request("GET", "/session");
        // Comes from the address that was paired before, and is opened first so that it is the
        // oldest of the three.
        OpenConnection phone(port, bytes.substr(0, 20), "127.0.0.9");
        // Settling between the steps fixes the order in which the server accepts the connections;
        // the outcome depends on it.
        h.settle();
        OpenConnection first(port, "GET /", "127.0.0.2");
        OpenConnection second(port, "GET /", "127.0.0.3");
        h.settle();
        OpenConnection third(port, "GET /", "127.0.0.4");  // full: the oldest stranger's request goes
        EXPECT_TRUE(phone.closedWithin(2));
        // If the address still had its former standing, one of the strangers would have gone in
        // its place. The first one is next in age, so it is the one to check.
        EXPECT_FALSE(first.closedWithin(0.2));
    }
}

TEST(RemoteServer, ARequestInPiecesIsHandledOnceWhole) {
    RemoteHarness h;
    const uint16_t port = h.start();
    const std::string bytes = request("GET", "/session");
    OpenConnection c(port);
    // One byte per send puts breaks inside the request line, inside header names and inside the
    // blank line that ends the head.
    for (char b : bytes) c.send(std::string(1, b));
    ASSERT_TRUE(c.readUntil([](const std::string& t) { return t.ends_with("}"); }));
    EXPECT_EQ(statusOf(c.text()), 200);
}

TEST(RemoteServer, SilentConnectionIsCutThirtySecondsAfterAcceptance) {
    RemoteHarness h;
    const uint16_t port = h.start();
    const std::string token = h.pair();
    // An unfinished request line, so the server has nothing it could answer.
    OpenConnection silent(port, "GET /sess");
    // Opened alongside the silent one and taken through the same clock steps, as the case the
    // deadline must spare.
    OpenConnection stream(port, request("GET", "/events", {cookie(token)}));
    ASSERT_TRUE(stream.readUntil([](const std::string& t) { return t.find("event: status") != std::string::npos; }));
    EXPECT_FALSE(silent.closedWithin(0.3));
    // The deadline follows the harness clock, so the test does not wait in real time: 29 seconds
    // are still inside it, and 1.5 more make 30.5.
    h.clock.advance(29);
    EXPECT_FALSE(silent.closedWithin(0.3));
    h.clock.advance(1.5);
    EXPECT_TRUE(silent.closedWithin(2));
    // The connection is cut without a reply, not answered with an error.
    EXPECT_EQ(silent.text(), "");
    EXPECT_EQ(h.server->streams(), 1u) << "an event stream outlives the deadline";
}

TEST(RemoteServer, TakenPortMovesToTheNextAndOffClosesStreams) {
    const uint16_t first = freePorts(3);
    // A plain listening socket takes the first port before the server starts, so that binding it
    // fails there. The test also relies on the port after it being free.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(first);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    RemoteHarness h(first);
    EXPECT_EQ(h.start(), first + 1);
    // The port shown in the state has to be the one really bound, not the one configured, since a
    // phone would otherwise be sent to the wrong program.
    EXPECT_EQ(h.server->state().port(), first + 1);
    const std::string token = h.pair();
    OpenConnection stream(h.port(), request("GET", "/events", {cookie(token)}));
    ASSERT_TRUE(stream.readUntil([](const std::string& t) { return t.find("event: status") != std::string::npos; }));
    h.server->setEnabled(false);
    EXPECT_TRUE(stream.closedWithin(5));
    // Port 0 in the state means not listening. Switching off is also saved, as the next line
    // checks, so it holds after a restart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().port() == 0; }, 5000));
    EXPECT_FALSE(RemoteStore::load(h.storePath).enabled);
    ::close(holder);
    // The first port was released just before. The search begins again at the configured port and
    // does not stay at the one used last.
    h.server->setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().port() == first; }, 5000)) << "on again from the first port";
    EXPECT_TRUE(RemoteStore::load(h.storePath).enabled);
}

TEST(RemoteServer, StoredOnSwitchTurnsTheServerOnAtStart) {
    RemoteHarness h;
    RemoteStore stored;
    stored.enabled = true;
    // The first number is the same for both devices, so only the second one, 100 against 200, can
    // put "New" in front although it is stored last.
    stored.devices = {{"aa", "Old", 100, 100}, {"bb", "New", 100, 200}};
    // The file has to be there before bootstrap(), which is the call that reads it.
    ASSERT_TRUE(stored.save(h.storePath));
    h.server->bootstrap();
    EXPECT_TRUE(h.server->state().enabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().port() != 0; }, 5000));
    ASSERT_EQ(h.server->state().devices().size(), 2u);
    EXPECT_EQ(h.server->state().devices()[0].name, "New");
    EXPECT_EQ(h.server->state().code().size(), 6u);
    // The code lasts 600 seconds, ten minutes, on the harness clock.
    EXPECT_EQ(h.server->state().codeExpires(), h.clock.now() + 600);
}

TEST(RemoteServer, NoStoreStartsOff) {
    RemoteHarness h;
    h.server->bootstrap();
    EXPECT_FALSE(h.server->state().enabled());
    // Gives a wrongly started server time to bind, so that the port check below means something.
    h.settle();
    EXPECT_EQ(h.server->port(), 0);
}
