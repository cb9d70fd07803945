// Access from outside the home against fakes on loopback: a NAT-PMP gateway,
// the rendezvous service and a peer that comes from a public address. The
// statuses the window shows, in order; the settings file; re-registration
// on the injected clock; the TLS listener's gate; and the access record
// another computer learns.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <future>

#include "Library/Library.h"
#include "Platform/AtomicFile.h"
#include "Platform/Regex.h"
#include "Remote/InternetAccess.h"
#include "Remote/RemoteHarness.h"
#include "support/FakeRouter.h"
#include "support/LocalHttpServer.h"
#include "support/Loopback.h"
#include "support/Tools.h"

namespace quavel {
namespace {

using test::LocalHttpServer;
using Kind = InternetStatus::Kind;

// The rendezvous service: answers set per test, requests kept.
struct FakeRendezvous {
    std::mutex mutex;
    std::pair<int, std::string> registerReply{200, R"({"ip":"203.0.113.7"})"};
    std::pair<int, std::string> checkReply{200, R"({"reachable":true})"};
    std::promise<void> checksAnswered;
    std::shared_future<void> checkHeld;  // when valid, a check is answered once it is ready
    LocalHttpServer http{[this](const LocalHttpServer::Request& r) {
        std::unique_lock<std::mutex> hold(mutex);
        const bool check = r.target != "/api/relay/register";
        if (check && checkHeld.valid()) {
            const std::shared_future<void> held = checkHeld;
            hold.unlock();
            held.wait();
            hold.lock();
        }
        const auto& [status, body] = check ? checkReply : registerReply;
        return LocalHttpServer::Reply{LocalHttpServer::response(status, body, {{"Content-Type", "application/json"}})};
    }};
    ~FakeRendezvous() { answerChecks(); }
    // Checks wait for their answer until answerChecks().
    void holdChecks() {
        const std::lock_guard<std::mutex> hold(mutex);
        checkHeld = checksAnswered.get_future().share();
    }
    void answerChecks() {
        const std::lock_guard<std::mutex> hold(mutex);
        if (checkHeld.valid() && checkHeld.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            checksAnswered.set_value();
    }
    std::vector<Json> bodies(const std::string& target) {
        std::vector<Json> out;
        for (const auto& r : http.requests())
            if (r.target == target) out.push_back(parseJson(r.body).value_or(Json()));
        return out;
    }
};

class InternetAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<test::RemoteHarness>(0, [this](RemoteServer::Options& o) {
            o.syncLibrary = [this] { return library.get(); };
        });
        tlsFirst = test::freePorts(10);
        QObject::connect(&state(), &RemoteState::changed, [this] {
            if (statuses.empty() || !(statuses.back() == state().internetStatus()))
                statuses.push_back(state().internetStatus());
        });
    }
    void TearDown() override {
        access.reset();
        harness.reset();
    }
    RemoteState& state() { return harness->server->state(); }
    std::string folder() const { return harness->folder + "/Quavel"; }

    // Outside access over a fake gateway answering with `publicAddress` ("" = silent).
    void make(const std::string& publicAddress = "203.0.113.7", std::function<void(InternetAccess::Options&)> tweak = {}) {
        gateway = std::make_unique<test::FakeNatPmp>(
            test::FakeNatPmp::Config{.publicAddress = publicAddress, .silent = publicAddress.empty()});
        InternetAccess::Options o;
        o.folder = folder();
        o.rendezvous = rendezvous.http.url("");
        o.clock = &harness->clock;
        o.mapping = {.natpmpGateway = gateway->gateway(), .igdDescription = "", .natpmpWait = 0.3};
        o.requestTimeout = 5;
        o.tlsPort = tlsFirst;
        if (tweak) tweak(o);
        access = std::make_unique<InternetAccess>(*harness->server, o);
    }
    // Whether something accepts TCP connections on the loopback port.
    static bool listening(uint16_t port) {
        const int fd = test::connectLoopback(port);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }
    bool waitFor(Kind kind, int ms = 15000) {
        return QTest::qWaitFor([&] { return state().internetStatus().kind == kind; }, ms);
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& s : statuses) out.push_back(s.kind);
        return out;
    }
    test::ToolResult curlTls(const std::string& path, const std::string& token = {}) {
        std::vector<std::string> args = {"-sS", "-k", "-i", "--max-time", "5"};
        if (!token.empty()) args.insert(args.end(), {"-H", "Cookie: quavel_remote=" + token});
        args.push_back("https://127.0.0.1:" + std::to_string(harness->server->tlsPort()) + path);
        return test::runToolServing("curl", args);
    }

    FakeRendezvous rendezvous;
    std::unique_ptr<test::RemoteHarness> harness;
    std::unique_ptr<test::FakeNatPmp> gateway;
    std::unique_ptr<InternetAccess> access;
    std::unique_ptr<Library> library;
    uint16_t tlsFirst = 0;
    std::vector<InternetStatus> statuses;
};

TEST_F(InternetAccessTest, SwitchedOnItMapsRegistersAndIsReachableThenReRegistersEvery1800s) {
    make();
    harness->start();
    statuses.clear();
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::reachable));
    const int port = harness->server->tlsPort();
    ASSERT_GE(port, tlsFirst);
    EXPECT_EQ(state().internetStatus().detail, "203.0.113.7:" + std::to_string(port));
    EXPECT_TRUE(state().internetOn());
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::starting, Kind::reachable}));

    // The settings: drawn once, kept private.
    const InternetAccess::Info info = access->info();
    EXPECT_TRUE(Text::Regex("[0-9a-f]{32}").fullMatch(info.id));
    EXPECT_TRUE(Text::Regex("[0-9a-f]{48}").fullMatch(info.secret));
    EXPECT_TRUE(Text::Regex("[0-9a-f]{24}").fullMatch(info.p12pass));
    EXPECT_EQ(state().internetID(), info.id);
    struct stat file {};
    ASSERT_EQ(::stat((folder() + "/internet.json").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);

    const auto registered = rendezvous.bodies("/api/relay/register");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0], (Json{{"id", info.id}, {"secret", info.secret}, {"port", port}, {"ip", "203.0.113.7"}}));
    EXPECT_EQ(rendezvous.bodies("/api/relay/check")[0], (Json{{"id", info.id}, {"secret", info.secret}}));
    EXPECT_EQ(gateway->mappings().at(0).first, port);

    // Nothing more before the period ends; then once again.
    harness->clock.advance(1799);
    access->sync();
    EXPECT_EQ(rendezvous.bodies("/api/relay/register").size(), 1u);
    harness->clock.advance(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rendezvous.bodies("/api/relay/register").size() == 2; }, 5000));

    // Off and on again: the same three values, the listener closed and opened again.
    access->setEnabled(false);
    ASSERT_TRUE(waitFor(Kind::off));
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness->server->tlsPort() == 0; }, 5000));
    EXPECT_FALSE(state().internetOn());
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::reachable));
    const std::optional<std::string> stored = AtomicFile::read(folder() + "/internet.json");
    ASSERT_TRUE(stored);
    EXPECT_EQ(parseJson(*stored), (Json{{"enabled", true}, {"id", info.id}, {"secret", info.secret},
                                        {"p12pass", info.p12pass}}));
}

// Switched off while a registration waits for the service's test: the
// answer that comes later does not bring "reachable" back over "off".
TEST_F(InternetAccessTest, ARegistrationUnderWayWhenSwitchedOffLeavesItOff) {
    make();
    harness->start();
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::reachable));
    rendezvous.holdChecks();
    harness->clock.advance(1800);
    ASSERT_TRUE(rendezvous.http.waitForRequests(4));  // the second check waits for its answer
    access->setEnabled(false);
    ASSERT_TRUE(waitFor(Kind::off));
    rendezvous.answerChecks();
    access->sync();                        // the answer is read and handed back
    QCoreApplication::sendPostedEvents();  // and what it reports reaches the state
    EXPECT_EQ(state().internetStatus().kind, Kind::off);
    EXPECT_EQ(kinds().back(), Kind::off);
}

TEST_F(InternetAccessTest, WhatTheRouterAndTheServiceAnswerDecidesTheStatus) {
    struct Case {
        const char* name;
        std::string publicAddress;
        std::pair<int, std::string> registerReply, checkReply;
        InternetStatus expected;
        size_t registrations;
    };
    const std::vector<Case> cases = {
        {"shared address", "100.80.1.2", {200, "{}"}, {200, "{}"}, {Kind::cgnat, "100.80.1.2"}, 0},
        {"just outside the shared range", "100.200.1.2", {200, "{}"}, {200, R"({"reachable":false})"},
         {Kind::unreachable, "100.200.1.2:"}, 1},
        {"no address", "0.0.0.0", {200, "{}"}, {200, "{}"}, {Kind::noRouter, ""}, 0},
        {"refused without a reason", "203.0.113.7", {403, "{}"}, {200, "{}"},
         {Kind::error, "El servicio de enlace ha rechazado el registro."}, 1},
        {"refused with its reason", "203.0.113.7", {409, R"({"error":"Identificador en uso"})"}, {200, "{}"},
         {Kind::error, "Identificador en uso"}, 1},
    };
    harness->start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard<std::mutex> hold(rendezvous.mutex);
            rendezvous.registerReply = c.registerReply;
            rendezvous.checkReply = c.checkReply;
        }
        const size_t before = rendezvous.bodies("/api/relay/register").size();
        make(c.publicAddress);
        access->setEnabled(true);
        ASSERT_TRUE(waitFor(c.expected.kind));
        std::string detail = c.expected.detail;
        if (detail.ends_with(":")) detail += std::to_string(harness->server->tlsPort());
        EXPECT_EQ(state().internetStatus().detail, detail);
        access->sync();
        EXPECT_EQ(rendezvous.bodies("/api/relay/register").size() - before, c.registrations);
        access->setEnabled(false);
        ASSERT_TRUE(waitFor(Kind::off));
        access.reset();
    }
}

TEST_F(InternetAccessTest, ASilentRouterLeavesThePortToTheUserAndComprobarTestsIt) {
    rendezvous.registerReply = {200, "{}"};
    rendezvous.checkReply = {200, R"({"reachable":false})"};
    make("");
    harness->start();
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::noRouter));  // the gateway never answered
    EXPECT_TRUE(rendezvous.bodies("/api/relay/register").empty());

    // 15 s on: registered by hand, without an address; the failed test leaves the advice standing.
    harness->clock.advance(15);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendezvous.bodies("/api/relay/check").size() == 1; }, 5000));
    const int port = harness->server->tlsPort();
    const Json sent = rendezvous.bodies("/api/relay/register").at(0);
    EXPECT_FALSE(sent.contains("ip"));
    EXPECT_EQ(sent["port"], port);
    access->sync();                        // the check's answer is read and reported
    QCoreApplication::sendPostedEvents();  // and the report reaches the state
    EXPECT_EQ(state().internetStatus().kind, Kind::noRouter);

    // The user opens the port and presses Comprobar.
    statuses.clear();
    {
        const std::lock_guard<std::mutex> hold(rendezvous.mutex);
        rendezvous.checkReply = {200, R"({"reachable":true})"};
    }
    access->recheck();
    ASSERT_TRUE(waitFor(Kind::reachable));
    EXPECT_EQ(state().internetStatus().detail, "?:" + std::to_string(port));
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::starting, Kind::reachable}));

    // A failed check by hand does not leave the spinner running.
    {
        const std::lock_guard<std::mutex> hold(rendezvous.mutex);
        rendezvous.registerReply = {500, "{}"};
    }
    access->recheck();
    EXPECT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 4; }, 5000));
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::starting, Kind::reachable, Kind::starting, Kind::noRouter}));
}

TEST_F(InternetAccessTest, AServiceThatCannotBeReachedIsAnError) {
    make();
    access.reset();
    InternetAccess::Options o;
    o.folder = folder();
    o.rendezvous = "http://127.0.0.1:" + std::to_string(test::freePorts(1));  // nothing listens
    o.clock = &harness->clock;
    o.mapping = {.natpmpGateway = gateway->gateway(), .igdDescription = ""};
    o.tlsPort = tlsFirst;
    access = std::make_unique<InternetAccess>(*harness->server, o);
    harness->start();
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::error));
    EXPECT_EQ(state().internetStatus().detail, "No se pudo contactar con el servicio de enlace.");
}

TEST_F(InternetAccessTest, TheTlsListenerAnswersOnlyPairedDevicesFromOutsideAndGivesTheAccessRecord) {
    make();
    EXPECT_FALSE(access->accessInfo());  // off, and no identifier yet
    harness->start();
    const std::string token = harness->pair();
    ASSERT_FALSE(token.empty());
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::reachable));

    // From home, over TLS: the same routes.
    test::ToolResult r = curlTls("/session");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::statusOf(r.out), 200);
    EXPECT_EQ(test::bodyOf(r.out)["paired"], false);

    // From the internet: nothing at all without the cookie, the routes with it.
    {
        const std::lock_guard<std::mutex> hold(harness->mutex);
        harness->peer = "198.51.100.77";
    }
    r = curlTls("/session");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    r = curlTls("/session", token);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::bodyOf(r.out)["paired"], true);

    // The record another computer pins: the certificate this listener presents.
    library = std::make_unique<Library>();
    r = curlTls("/sync/access", token);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json record = test::bodyOf(r.out);
    EXPECT_EQ(record["id"], access->info().id);
    const std::optional<TlsIdentity> identity =
        TlsIdentity::load(folder() + "/internet.p12", access->info().p12pass);
    ASSERT_TRUE(identity);
    EXPECT_EQ(record["cert"], identity->fingerprint);
    EXPECT_EQ(access->accessInfo(), record);

    // Switched off: the listener and the record are gone.
    access->setEnabled(false);
    ASSERT_TRUE(waitFor(Kind::off));
    EXPECT_FALSE(access->accessInfo());
    {
        const std::lock_guard<std::mutex> hold(harness->mutex);
        harness->peer.clear();
    }
    const test::ToolResult plain = test::runToolServing(
        "curl", {"-sS", "-i", "-H", "Cookie: quavel_remote=" + token,
                 "http://127.0.0.1:" + std::to_string(harness->port()) + "/sync/access"});
    EXPECT_EQ(test::statusOf(plain.out), 404) << plain.out;
}

// A peer that fails its handshake (here one speaking plain HTTP to the TLS
// port) leaves nothing behind that ends the next peer's session.
TEST_F(InternetAccessTest, AFailedHandshakeLeavesTheNextPeerServed) {
    make();
    harness->start();
    access->setEnabled(true);
    ASSERT_TRUE(waitFor(Kind::reachable));
    const std::string port = std::to_string(harness->server->tlsPort());
    for (int round = 0; round < 2; ++round) {
        const test::ToolResult plain =
            test::runToolServing("curl", {"-sS", "--max-time", "5", "http://127.0.0.1:" + port + "/session"});
        EXPECT_NE(plain.exitCode, 0);
        const test::ToolResult r = curlTls("/session");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::statusOf(r.out), 200);
    }
}

TEST_F(InternetAccessTest, StoredOnItTurnsTheServerOnAtStartUp) {
    // The server was left off; access from outside was left on.
    std::filesystem::create_directories(folder());
    const Json stored = {{"enabled", true}, {"id", std::string(32, 'a')}, {"secret", std::string(48, 'b')},
                         {"p12pass", std::string(24, 'c')}};
    ASSERT_TRUE(AtomicFile::write(folder() + "/internet.json", stored.dump(), 0600));
    make();
    harness->server->bootstrap();
    EXPECT_TRUE(state().internetOn());
    EXPECT_EQ(state().internetStatus().kind, Kind::starting);
    ASSERT_TRUE(waitFor(Kind::reachable));
    EXPECT_TRUE(state().enabled());
    EXPECT_EQ(rendezvous.bodies("/api/relay/register").at(0)["id"], std::string(32, 'a'));
    EXPECT_EQ(access->info(), (InternetAccess::Info{true, std::string(32, 'a'), std::string(48, 'b'),
                                                    std::string(24, 'c')}));
}

// A LAN host answers the router search and trickles its description, so the
// mapping waits on it: unticking the remote still closes both listeners at
// once, and so does switching outside access off.
TEST_F(InternetAccessTest, SwitchingOffClosesTheListenersAtOnceWhileAnIgdTrickles) {
    test::TricklingIgd igd;
    make("", [&](InternetAccess::Options& o) {
        o.mapping = {.natpmpGateway = "", .igdDescription = igd.descriptionUrl(), .igdWait = 600};
    });
    harness->start();
    access->setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->server->tlsPort() != 0 && igd.connections() == 1; }, 10000));
    const uint16_t plain = harness->port(), tls = harness->server->tlsPort();
    harness->server->setEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listening(plain) && !listening(tls); }, 1000));

    harness->server->setEnabled(true);  // outside access is still on: it follows
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->server->tlsPort() != 0 && igd.connections() == 2; }, 10000));
    const uint16_t again = harness->server->tlsPort();
    access->setEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listening(again); }, 1000));
    EXPECT_TRUE(listening(harness->port())) << "the home listener stays";
}

// The internet thread stuck with the router (here in the mapping's start)
// holds neither the server's thread, which answers /sync/access at once, nor
// the switch.
TEST_F(InternetAccessTest, AStuckInternetThreadHoldsNeitherTheServerNorTheSwitch) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stuck{false};
    make("", [&](InternetAccess::Options& o) {
        o.makeMapping = [&, released](uint16_t, std::function<void(PortMapping::Reply)>) {
            stuck = true;
            released.wait();
            return std::unique_ptr<PortMapping>();
        };
    });
    library = std::make_unique<Library>();
    harness->start();
    const std::string token = harness->pair();
    ASSERT_FALSE(token.empty());
    access->setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.load(); }, 10000));
    const test::Exchange record = test::talk(harness->port(), test::request("GET", "/sync/access", {test::cookie(token)}));
    EXPECT_EQ(test::statusOf(record.reply), 200) << record.reply;
    EXPECT_EQ(test::bodyOf(record.reply)["id"], access->info().id);

    const uint16_t plain = harness->port(), tls = harness->server->tlsPort();
    ASSERT_NE(tls, 0);
    harness->server->setEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listening(plain) && !listening(tls); }, 1000));
    release.set_value();
}

}  // namespace
}  // namespace quavel
