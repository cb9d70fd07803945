// Pairing with the six-digit code over real sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"
#include "Platform/Regex.h"
#include "Platform/UniqueFd.h"
#include "Remote/RemoteHarness.h"

using namespace quavel;
using namespace quavel::test;

namespace {

Exchange tryCode(RemoteHarness& h, const std::string& code, const std::vector<std::string>& headers = {},
                 const std::string& name = "") {
    Json body{{"code", code}};
    if (!name.empty()) body["name"] = name;
    const Exchange e = talk(h.port(), request("POST", "/pair", headers, body.dump()));
    h.clock.advance(2);  // the next attempt of this host is let through
    return e;
}

std::string wrongCode(const std::string& code) { return code == "000000" ? "000001" : "000000"; }

// Sends a request and reads the whole reply on this thread alone: what the
// server posts to the main thread meanwhile stays queued.
std::string exchangeQuietly(uint16_t port, const std::string& bytes) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return "";
    timeval wait{5, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) return "";
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, size_t(n));
    return reply;
}

}  // namespace

TEST(RemotePairing, RightCodeGivesACookieStoredOnlyAsItsHash) {
    RemoteHarness h;
    h.start();
    const std::string code = h.server->state().code();
    const Exchange e = tryCode(h, code.substr(0, 3) + " - " + code.substr(3), {}, "Cocina");
    ASSERT_EQ(statusOf(e.reply), 200) << e.reply;
    EXPECT_EQ(bodyOf(e.reply), (Json{{"ok", true}, {"name", "Cocina"}}));
    const std::string head = headOf(e.reply);
    const auto m = Text::Regex("Set-Cookie: quavel_remote=([0-9a-f]{64}); Path=/; "
                               "Max-Age=31536000; HttpOnly; SameSite=Strict\r\n")
                       .firstMatch(head);
    ASSERT_TRUE(m) << head;
    const std::string token = m->group(head, 1);
    const std::string file = *AtomicFile::read(h.storePath);
    EXPECT_EQ(file.find(token), std::string::npos) << "the token itself is never stored";
    const RemoteStore store = RemoteStore::load(h.storePath);
    ASSERT_EQ(store.devices.size(), 1u);
    EXPECT_EQ(store.devices[0].id, Crypto::sha256Hex(token));
    struct stat st {};
    ::stat(h.storePath.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().code() != code && h.server->state().code() != "------"; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().devices().size() == 1; }));
    // The cookie now proves the device.
    const Exchange session = talk(h.port(), request("GET", "/session", {cookie(token)}));
    EXPECT_EQ(bodyOf(session.reply), (Json{{"name", "Cocina"}, {"paired", true}}));
    // The used code is dead.
    EXPECT_EQ(statusOf(tryCode(h, code).reply), 403);
}

TEST(RemotePairing, WrongIncompleteExpiredOrOffCodesAreRefused) {
    RemoteHarness h;
    h.start();
    const std::string code = h.server->state().code();
    for (const std::string& bad : {code.substr(0, 5), code + "1", wrongCode(code), std::string("")}) {
        const Exchange e = tryCode(h, bad);
        EXPECT_EQ(statusOf(e.reply), 403) << bad;
        EXPECT_EQ(bodyOf(e.reply)["error"],
                  "Código incorrecto o caducado. Mira el código en la ventana «Mando del iPhone» del ordenador.");
    }
    const Exchange notJson = talk(h.port(), request("POST", "/pair", {}, "[1]"));
    EXPECT_EQ(statusOf(notJson.reply), 403);
    h.clock.advance(2);
    h.server->rotateCode();
    h.settle();
    const std::string fresh = h.server->state().code();
    h.clock.advance(600);
    EXPECT_EQ(statusOf(tryCode(h, fresh).reply), 403) << "expired";
}

TEST(RemotePairing, OneAttemptPerHostEveryOneAndAHalfSeconds) {
    RemoteHarness h;
    h.start();
    const std::string wrong = wrongCode(h.server->state().code());
    const std::string body = Json{{"code", wrong}}.dump();
    EXPECT_EQ(statusOf(talk(h.port(), request("POST", "/pair", {}, body)).reply), 403);
    h.clock.advance(1);
    const Exchange second = talk(h.port(), request("POST", "/pair", {}, body));
    EXPECT_EQ(statusOf(second.reply), 429);
    EXPECT_EQ(bodyOf(second.reply)["error"], "Espera un momento antes de volver a probar");
    h.peer = "192.168.1.30";  // another host is not held up
    EXPECT_EQ(statusOf(talk(h.port(), request("POST", "/pair", {}, body)).reply), 403);
    h.peer = "";
    h.clock.advance(1);  // 2 s after the first: examined again
    EXPECT_EQ(statusOf(talk(h.port(), request("POST", "/pair", {}, body)).reply), 403);
}

TEST(RemotePairing, FifthWrongCodeOfAllHostsEndsTheCodeWithoutANewOne) {
    RemoteHarness h;
    h.start();
    const std::string code = h.server->state().code();
    for (int i = 0; i < 5; ++i) {
        h.peer = "192.168.1." + std::to_string(10 + i);  // many addresses, one count
        EXPECT_EQ(statusOf(tryCode(h, wrongCode(code)).reply), 403);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().code() == "------"; }));
    EXPECT_EQ(statusOf(tryCode(h, code).reply), 403) << "the right code no longer pairs";
    EXPECT_EQ(h.server->state().code(), "------") << "guessing never brings a new code";
    // The window asks for a new one: it pairs, and the count starts again.
    h.server->rotateCode();
    h.settle();
    EXPECT_FALSE(h.pair().empty());
}

TEST(RemotePairing, NamesAreTrimmedCutToFortyOrGuessed) {
    RemoteHarness h;
    h.start();
    const std::string fifty(50, 'n');
    tryCode(h, h.server->state().code(), {}, "  " + fifty + "\n");
    h.settle();  // the next code reaches the state
    tryCode(h, h.server->state().code(), {"User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)"}, " \t ");
    h.settle();
    tryCode(h, h.server->state().code(), {}, "ñandú ✓");
    const RemoteStore store = RemoteStore::load(h.storePath);
    ASSERT_EQ(store.devices.size(), 3u);
    EXPECT_EQ(store.devices[0].name, std::string(40, 'n'));
    EXPECT_EQ(store.devices[1].name, "iPhone");
    EXPECT_EQ(store.devices[2].name, "ñandú ✓");
}

// A device is kept as the kind it tells, whatever its name; one that tells
// none (or no kind known) as its browser's user agent says.
TEST(RemotePairing, ADeviceIsKeptAsTheKindItTells) {
    using Kind = RemoteDevice::Kind;
    constexpr const char* kIPhone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile/15E148 Safari/604.1";
    constexpr const char* kDesktop = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";
    const struct {
        Json kind;
        const char* agent;
        Kind kept;
    } cases[] = {{"computer", kIPhone, Kind::computer}, {"phone", kDesktop, Kind::phone},
                 {"tablet", kIPhone, Kind::tablet},    {"browser", kIPhone, Kind::browser},
                 {7, kIPhone, Kind::phone},            {"watch", kDesktop, Kind::browser},
                 {nullptr, "Mozilla/5.0 (Linux; Android 14; Pixel Tablet) Chrome/120.0 Safari/537.36", Kind::tablet}};
    RemoteHarness h;
    h.start();
    for (const auto& c : cases) {
        Json body{{"code", h.server->state().code()}, {"name", "Mac phone"}};
        if (!c.kind.is_null()) body["kind"] = c.kind;
        EXPECT_EQ(statusOf(talk(h.port(), request("POST", "/pair", {std::string("User-Agent: ") + c.agent}, body.dump())).reply), 200);
        h.clock.advance(2);
        h.settle();
    }
    const RemoteStore store = RemoteStore::load(h.storePath);
    ASSERT_EQ(store.devices.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(store.devices[i].kind, cases[i].kept) << i;
    EXPECT_NE(AtomicFile::read(h.storePath)->find("\"kind\": \"computer\""), std::string::npos);
}

TEST(RemotePairing, PairingUnderAForeignHostNameIsRefused) {
    RemoteHarness h;
    h.start();
    const std::string body = Json{{"code", h.server->state().code()}}.dump();
    std::string bytes = request("POST", "/pair", {}, body);
    bytes.replace(bytes.find("Host: 127.0.0.1"), 15, "Host: rebound.example:47850");
    EXPECT_EQ(statusOf(talk(h.port(), bytes).reply), 403);
}

TEST(RemotePairing, ShortOrUnknownTokensProveNothingAndLastSeenIsWrittenRarely) {
    RemoteHarness h;
    h.start();
    const std::string token = h.pair();
    ASSERT_FALSE(token.empty());
    for (const std::string& t : {token.substr(0, 31), std::string(64, 'a')})
        EXPECT_EQ(statusOf(talk(h.port(), request("GET", "/events", {cookie(t)})).reply), 401);
    const double paired = RemoteStore::load(h.storePath).devices[0].lastSeen;
    h.clock.advance(200);
    talk(h.port(), request("GET", "/session", {cookie(token)}));
    EXPECT_EQ(RemoteStore::load(h.storePath).devices[0].lastSeen, paired);
    h.clock.advance(200);
    talk(h.port(), request("GET", "/session", {cookie(token)}));
    EXPECT_EQ(RemoteStore::load(h.storePath).devices[0].lastSeen, std::floor(h.clock.now()));
}

// Forty hosts guess, in two waves, all while the main thread runs nothing:
// five wrong guesses at once, then, once they are answered, thirty-four more
// wrong ones and the right one at once. The guesses are checked and counted
// one by one on the server's thread, so the fifth wrong one ends the code
// there, and whatever arrives after it is refused. (The second wave waits
// for the first's answers: bytes sent later on one connection may be read
// before bytes sent earlier on another.)
TEST(RemotePairing, GuessesArrivingTogetherAreCountedBeforeTheNextIsChecked) {
    RemoteHarness h;
    h.start();
    h.settle();
    const std::string code = h.server->state().code();
    std::vector<std::unique_ptr<OpenConnection>> guesses;
    std::string lastBytes;
    for (int i = 0; i < 40; ++i) {
        const std::string bytes = request("POST", "/pair", {}, Json{{"code", i == 39 ? code : wrongCode(code)}}.dump());
        const std::string from = "127.0.0." + std::to_string(10 + i);
        guesses.push_back(std::make_unique<OpenConnection>(h.port(), bytes.substr(0, bytes.size() - 1), from.c_str()));
        lastBytes += bytes.back();
    }
    h.settle();  // every request waits for its last byte
    // The server answers on its own thread, with no deadline: a generous limit.
    const auto answered = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) guesses[i]->send(lastBytes.substr(i, 1));
        for (size_t i = from; i < to; ++i)
            if (!guesses[i]->readQuietlyUntil([](const std::string& t) { return t.ends_with("}"); }, 60)) return false;
        return true;
    };
    ASSERT_TRUE(answered(0, 5));
    ASSERT_TRUE(answered(5, guesses.size()));
    for (size_t i = 0; i < guesses.size(); ++i) EXPECT_EQ(statusOf(guesses[i]->text()), 403) << i;
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.server->state().code() == "------"; }));
    EXPECT_TRUE(RemoteStore::load(h.storePath).devices.empty());
}

// Without random numbers there is no code to type: pairing stays shut (no
// fixed code opens it) and the window says why, until a new code can be made.
TEST(RemotePairing, NoRandomNumbersMeansNoCodeAndNothingPairs) {
    std::atomic<bool> random{false};
    RemoteHarness h(0, [&](RemoteServer::Options& o) {
        o.randomBytes = [&](size_t n) -> std::string {
            if (!random) throw std::runtime_error("getrandom: no entropy");
            return Crypto::randomBytes(n);
        };
    });
    h.start();
    h.settle();
    EXPECT_EQ(h.server->state().code(), RemoteState::kNoCode);
    EXPECT_TRUE(h.server->state().codeFailed());
    for (const char* guess : {"000000", "------", ""}) EXPECT_EQ(statusOf(tryCode(h, guess).reply), 403) << guess;
    EXPECT_TRUE(RemoteStore::load(h.storePath).devices.empty());

    random = true;
    h.server->rotateCode();
    h.settle();
    EXPECT_FALSE(h.server->state().codeFailed());
    EXPECT_NE(h.server->state().code(), RemoteState::kNoCode);
    EXPECT_FALSE(h.pair().empty());
}

// The fifth wrong guess ends the code on the server's thread while the
// window asks for a new one before it has heard so: the window ends showing
// the code the server accepts, not "no code".
TEST(RemotePairing, TheWindowShowsTheCodeTheServerAcceptsWhenANewOneCrossesAnEndedOne) {
    RemoteHarness h;
    h.start();
    h.settle();
    const std::string code = h.server->state().code();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(statusOf(tryCode(h, wrongCode(code)).reply), 403);
    h.settle();
    // The fifth, answered while the main thread runs nothing: the end of the
    // code is still on its way to the window when the user asks for a new one.
    const std::string fifth = exchangeQuietly(h.port(), request("POST", "/pair", {}, Json{{"code", wrongCode(code)}}.dump()));
    ASSERT_EQ(statusOf(fifth), 403) << fifth;
    h.clock.advance(2);
    h.server->rotateCode();
    h.settle();
    const std::string shown = h.server->state().code();
    EXPECT_NE(shown, RemoteState::kNoCode) << "the window shows no code";
    EXPECT_EQ(statusOf(tryCode(h, shown).reply), 200) << "the code the window shows pairs";
}
