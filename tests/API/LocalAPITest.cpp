// The local API server over real loopback sockets: curl as the client where
// one would be, raw sockets where a client misbehaves on purpose.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "API/APIContext.h"
#include "API/LocalAPI.h"
#include "Library/Library.h"
#include "Player/PlayerHarness.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/UniqueFd.h"
#include "support/Loopback.h"
#include "support/MalformedHeaderLines.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;

namespace {

// A socket listening on 127.0.0.1:port, which keeps the port taken while it
// lives; held() is false when another program listens there already.
struct PortHolder {
    int fd = -1;
    explicit PortHolder(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // As the server does: a connection of an earlier run still in
        // TIME_WAIT must not keep the port from being held.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~PortHolder() {
        if (fd >= 0) ::close(fd);
    }
    bool held() const { return fd >= 0; }
};

// A run of `count` ports that were all free a moment ago, away from the app's own.
uint16_t freePorts(int count) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const uint16_t base = uint16_t(20000 + random() % 20000);
        bool free = true;
        for (int i = 0; i < count && free; ++i) free = PortHolder(uint16_t(base + i)).held();
        if (free) return base;
    }
    ADD_FAILURE() << "no free ports";
    return 0;
}

// Answers on the server's own thread with what it was handed.
void echo(std::string method, std::string path, APIRoutes::Query query, Json body, APIRoutes::Done done) {
    done(200, {{"method", method}, {"path", path}, {"query", query}, {"body", body}});
}

struct Server {
    ManualClock clock;
    std::string folder = test::makeTempDir("support") + "/Quavel";
    std::string infoPath = folder + "/api.json";
    mutable std::mutex mutex;
    std::vector<std::string> logLines;  // guarded by mutex
    std::unique_ptr<LocalAPI> api;

    explicit Server(uint16_t firstPort, LocalAPI::Dispatch dispatch = echo, bool manualClock = true,
                    size_t maxBuffer = 2'000'000, size_t maxConnections = 64) {
        LocalAPI::Options o;
        o.firstPort = firstPort;
        o.infoPath = infoPath;
        o.dispatch = std::move(dispatch);
        o.maxBuffer = maxBuffer;
        o.maxConnections = maxConnections;
        if (manualClock) o.clock = &clock;
        o.log = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            logLines.push_back(line);
        };
        api = std::make_unique<LocalAPI>(std::move(o));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex);
        return logLines;
    }
    uint16_t startAndWait(Player* player = nullptr, Library* library = nullptr) {
        api->start(player, library);
        // The first port may have been taken since it was found free: each
        // refusal logged, the next try waits for the clock to move.
        size_t refusals = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (api->port() != 0) return true;
            if (lines().size() > refusals) {
                api->load();  // the try that logged it has set its next one
                ++refusals;
                clock.advance(LocalAPI::Options{}.retryDelay);
            }
            return false;
        }, 10000)) << (lines().empty() ? "" : lines().back());
        return api->port();
    }
};

struct Exchange {
    std::string reply;
    bool closed = false;
};

// Sends bytes on a fresh connection and reads until the server closes it or
// `wait` seconds pass.
Exchange rawExchange(uint16_t port, const std::string& bytes, double wait = 5,
                     const std::function<void(int fd)>& meanwhile = {}) {
    const int fd = test::connectLoopback(port);
    Exchange out;
    if (fd < 0) {
        ADD_FAILURE() << "connect failed";
        return out;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close before taking everything
        sent += size_t(n);
    }
    if (meanwhile) meanwhile(fd);
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0; waited < wait * 1000 && !out.closed; waited += 20) {
        if (::poll(&p, 1, 20) <= 0) continue;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            out.closed = true;
        else
            out.reply.append(chunk, size_t(n));
    }
    ::close(fd);
    return out;
}

// A connection to the server that sends `bytes` and then stays open; -1 when none could be made.
int openConnection(uint16_t port, const std::string& bytes = {}) {
    const int fd = test::connectLoopback(port);
    if (fd < 0) return -1;
    if (!bytes.empty()) { EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    return fd;
}

// The server has closed the connection without a word (end of stream or reset).
bool closedSilently(int fd) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

size_t openDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

int statusOf(const std::string& reply) { return reply.size() > 12 ? std::stoi(reply.substr(9, 3)) : 0; }

Json bodyOf(const std::string& reply) {
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? Json() : Json::parse(reply.substr(end + 4), nullptr, false);
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::string url(uint16_t port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

TEST(LocalAPI, PingThroughTheRoutesWithCurl) {
    test::PlayerHarness harness;
    Server s(freePorts(1), LocalAPI::Dispatch{});  // the app's own dispatcher, on the main thread
    Library library;  // ping never touches it
    const uint16_t port = s.startAndWait(&harness.start(), &library);
    auto curl = std::async(std::launch::async, [&] {
        return test::runTool("curl", {"-sS", "-i", "-H", "Authorization: Bearer " + s.api->token(), url(port, "/v1/ping")}, 20);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return curl.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    const auto result = curl.get();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(statusOf(result.out), 200);
    EXPECT_NE(result.out.find("Content-Type: application/json; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(result.out.find("Connection: close\r\n"), std::string::npos);
    const Json body = bodyOf(result.out);
    EXPECT_EQ(body["app"], "Quavel");
    EXPECT_TRUE(body["version"].is_string());
    APIContext::shared().clear();
}

TEST(LocalAPI, OutputRoutesThroughTheTableWithCurl) {
    test::PlayerHarness harness;
    harness.backend.add(test::device("hw:CARD=X,DEV=0", "Tarjeta"));
    Player& player = harness.start();
    Server s(freePorts(1), LocalAPI::Dispatch{});
    Library library;  // the output routes never touch it
    const uint16_t port = s.startAndWait(&player, &library);
    const auto call = [&](std::vector<std::string> args, const std::string& path) {
        args.insert(args.begin(), {"-sS", "-i", "-H", "Authorization: Bearer " + s.api->token()});
        args.push_back(url(port, path));
        auto curl = std::async(std::launch::async, [&] { return test::runTool("curl", args, 20); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return curl.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
        const auto result = curl.get();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return std::pair(statusOf(result.out), bodyOf(result.out));
    };

    const auto [listed, list] = call({}, "/v1/outputs");
    EXPECT_EQ(listed, 200);
    EXPECT_EQ(list["current"], "hw:CARD=X,DEV=0");
    ASSERT_EQ(list["devices"].size(), 2u);
    EXPECT_EQ(list["devices"][1]["uid"], "airplay");
    EXPECT_FALSE(list.contains("status"));

    // A change of output settings comes back with the player's status.
    const auto [set, reply] = call({"--data-binary", R"({"exclusive":"sí"})"}, "/v1/output");
    EXPECT_EQ(set, 200);
    EXPECT_EQ(reply["changed"], Json::array({"exclusivo → true"}));
    EXPECT_EQ(reply["status"]["output"]["exclusive_setting"], true);
    EXPECT_TRUE(player.exclusive());

    const auto [missing, refusal] = call({"--data-binary", R"({"device":"nada"})"}, "/v1/output");
    EXPECT_EQ(missing, 404);
    EXPECT_EQ(refusal, (Json{{"error", "No encuentro la salida «nada»"}, {"devices", {"Tarjeta"}}}));
    APIContext::shared().clear();
}

TEST(LocalAPI, TokenBeforeBodyWithCurl) {
    Server s(freePorts(1));
    const uint16_t port = s.startAndWait();
    const std::string right = "Authorization: Bearer " + s.api->token();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* error;
    };
    const Case cases[] = {
        {"NoToken", {}, 401, "Token no válido"},
        {"LowerCaseBearer", {"-H", "Authorization: bearer " + s.api->token()}, 401, "Token no válido"},
        {"WrongTokenAndBadBody", {"-H", "Authorization: Bearer 0123", "--data-binary", "{bad"}, 401, "Token no válido"},
        {"TokenWithoutBearer", {"-H", "Authorization: " + s.api->token()}, 401, "Token no válido"},
        {"ArrayBody", {"-H", right, "--data-binary", "[1]"}, 400, "El cuerpo no es JSON válido"},
        {"NullBody", {"-H", right, "--data-binary", "null"}, 400, "El cuerpo no es JSON válido"},
        {"BrokenBody", {"-H", right, "--data-binary", "{\"a\":"}, 400, "El cuerpo no es JSON válido"},
        {"Chunked", {"-H", right, "-H", "Transfer-Encoding: chunked", "--data-binary", "{\"a\":1}"}, 400,
         "Transfer-Encoding no admitido; envía Content-Length"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-sS", "-i"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(url(port, "/v1/control"));
        const auto result = test::runTool("curl", args, 20);
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(statusOf(result.out), c.code) << c.name;
        EXPECT_EQ(bodyOf(result.out), (Json{{"error", c.error}})) << c.name;
    }

    const auto ok = test::runTool("curl", {"-sS", "-H", right, "--data-binary", "{\"a\":[1,2]}",
                                           url(port, "/v1/x%20y?q=a+b&q=c%20d&flag")}, 20);
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(Json::parse(ok.out), (Json{{"method", "POST"},
                                          {"path", "/v1/x y"},
                                          {"query", {{"q", "c d"}, {"flag", ""}}},
                                          {"body", {{"a", {1, 2}}}}}));
}

TEST(LocalAPI, InformationFileIsPrivateAndTheTokenSurvives) {
    Server first(freePorts(1));
    const uint16_t port = first.startAndWait();
    EXPECT_EQ(modeOf(first.folder), 0700u);
    EXPECT_EQ(modeOf(first.infoPath), 0600u);
    const Json info = Json::parse(*AtomicFile::read(first.infoPath));
    EXPECT_EQ(info["port"], port);
    EXPECT_EQ(info["token"], first.api->token());
    EXPECT_EQ(info["pid"], int64_t(::getpid()));
    EXPECT_TRUE(info["version"].is_string());
    EXPECT_EQ(first.api->token().size(), 48u);
    EXPECT_EQ(LocalAPI::loadOrCreateToken(first.infoPath), first.api->token());

    // A folder left open by someone is closed again before the token goes in.
    ::chmod(first.folder.c_str(), 0755);
    EXPECT_TRUE(LocalAPI::writeInfo(first.infoPath, port, first.api->token()));
    EXPECT_EQ(modeOf(first.folder), 0700u);
}

TEST(LocalAPI, OnlyAPrivateWellFormedTokenIsKept) {
    const std::string good(48, 'a');
    struct Case {
        const char* name;
        std::string token;
        mode_t mode;
        bool kept;
    };
    const Case cases[] = {
        {"Ours", good, 0600, true},
        {"ReadableByOthers", good, 0644, false},
        {"ThirtyOneCharacters", std::string(31, 'a'), 0600, false},
        {"UpperCase", std::string(48, 'A'), 0600, false},
        {"LineBreakInside", std::string(24, 'a') + "\r\n" + std::string(22, 'a'), 0600, false},
    };
    for (const Case& c : cases) {
        const std::string path = test::makeTempDir("info") + "/api.json";
        ASSERT_TRUE(AtomicFile::write(path, Json{{"token", c.token}}.dump(), int(c.mode)));
        const std::string token = LocalAPI::loadOrCreateToken(path);
        EXPECT_EQ(token == c.token, c.kept) << c.name;
        EXPECT_EQ(token.size(), 48u) << c.name;
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << c.name;
    }
    EXPECT_NE(LocalAPI::loadOrCreateToken("/nonexistent/api.json"), LocalAPI::loadOrCreateToken("/nonexistent/api.json"));
}

TEST(LocalAPI, TakenPortMovesToTheNextOne) {
    PortHolder taken(LocalAPI::kFirstPort);  // if someone else holds it, it is taken all the same
    Server s(LocalAPI::kFirstPort, echo, /*manualClock=*/false);
    const uint16_t port = s.startAndWait();
    EXPECT_GT(port, LocalAPI::kFirstPort);
    EXPECT_EQ(Json::parse(*AtomicFile::read(s.infoPath))["port"], port);
    const auto lines = s.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().rfind("Quavel API: puerto 47847 no disponible (", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back(), "Quavel API escuchando en 127.0.0.1:" + std::to_string(port));
}

TEST(LocalAPI, AllTwelvePortsTakenGivesUpQuietly) {
    const uint16_t base = freePorts(12);
    std::vector<std::unique_ptr<PortHolder>> held;
    for (int i = 0; i < 12; ++i) held.push_back(std::make_unique<PortHolder>(uint16_t(base + i)));
    Server s(base);
    s.api->start(nullptr, nullptr);
    for (size_t n = 1; n <= 12; ++n) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.lines().size() >= n; }, 5000)) << n;
        // A round trip through the server's thread: the try that logged the
        // line is over, its next one set on the clock as it stands.
        s.api->load();
        EXPECT_EQ(s.lines().size(), n);  // the next try waits for the clock
        s.clock.advance(0.2);
    }
    s.clock.advance(1);
    // Two round trips through the server's thread: a retry due by now has run.
    s.api->load();
    s.api->load();
    const auto lines = s.lines();
    ASSERT_EQ(lines.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(lines[i].rfind("Quavel API: puerto " + std::to_string(base + i) + " no disponible", 0), 0u);
    EXPECT_EQ(s.api->port(), 0);
    EXPECT_FALSE(AtomicFile::read(s.infoPath));
}

TEST(LocalAPI, IncompleteRequestsAreCutOffWithoutReply) {
    Server s(freePorts(1));
    const uint16_t port = s.startAndWait();
    const std::string auth = "Authorization: Bearer " + s.api->token() + "\r\n";
    const std::string cases[] = {
        "GET /v1/ping HTTP/1.1\r\n" + auth,                                      // header block never ends
        "POST /v1/play HTTP/1.1\r\n" + auth + "Content-Length: 10\r\n\r\nabc",  // body never comes
    };
    for (const std::string& bytes : cases) {
        const auto result = rawExchange(port, bytes, 3, [&](int fd) {
            // Accepted: its deadline runs from the clock's time now.
            ASSERT_TRUE(QTest::qWaitFor([&] { return s.api->load().connections == 1; }, 5000));
            s.clock.advance(29);
            s.api->load();  // two round trips: a cut-off due by now has run
            EXPECT_EQ(s.api->load().connections, 1u);
            pollfd p{fd, POLLIN, 0};
            EXPECT_EQ(::poll(&p, 1, 0), 0);  // still open, nothing said
            s.clock.advance(1.5);
        });
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(result.reply, "");
    }
}

TEST(LocalAPI, OversizedRequestsAreAnsweredWithTheirStatus) {
    Server s(freePorts(1), echo, true, /*maxBuffer=*/100'000);
    const uint16_t port = s.startAndWait();
    const std::string auth = "Authorization: Bearer " + s.api->token() + "\r\n";
    const std::pair<std::string, int> cases[] = {
        {"GET /v1/ping HTTP/1.1\r\nX-Long: " + std::string(70'000, 'x'), 431},                               // header block
        {"POST /v1/play HTTP/1.1\r\n" + auth + "Content-Length: 200000\r\n\r\n" + std::string(150'000, '{'), 413},  // buffer
    };
    for (const auto& [bytes, code] : cases) {
        const auto result = rawExchange(port, bytes, 5);
        EXPECT_TRUE(result.closed);
        EXPECT_EQ(statusOf(result.reply), code);
    }
}

TEST(LocalAPI, OneRequestPerConnection) {
    Server s(freePorts(1));
    const uint16_t port = s.startAndWait();
    const std::string request = "GET /first HTTP/1.1\r\nAuthorization: Bearer " + s.api->token() + "\r\n\r\n";
    const auto result = rawExchange(port, request + "GET /second HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(statusOf(result.reply), 200);
    EXPECT_EQ(bodyOf(result.reply)["path"], "/first");
    EXPECT_EQ(result.reply.find("/second"), std::string::npos);
}

TEST(LocalAPI, AWaitingReplyHoldsUpNoOtherRequest) {
    std::mutex mutex;
    APIRoutes::Done held;  // guarded by mutex
    Server s(freePorts(1), [&](std::string method, std::string path, APIRoutes::Query q, Json body, APIRoutes::Done done) {
        if (path == "/v1/play") {
            std::lock_guard lock(mutex);
            held = std::move(done);
            return;
        }
        echo(method, path, q, body, std::move(done));
    });
    const uint16_t port = s.startAndWait();
    const std::string auth = "Authorization: Bearer " + s.api->token() + "\r\n\r\n";
    auto slow = std::async(std::launch::async, [&] { return rawExchange(port, "POST /v1/play HTTP/1.1\r\n" + auth, 10); });
    ASSERT_TRUE(QTest::qWaitFor([&] { std::lock_guard lock(mutex); return bool(held); }, 5000));
    const auto quick = rawExchange(port, "GET /v1/status HTTP/1.1\r\n" + auth);
    EXPECT_EQ(bodyOf(quick.reply)["path"], "/v1/status");
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    {
        std::lock_guard lock(mutex);
        held(200, {{"ok", true}});
    }
    EXPECT_EQ(bodyOf(slow.get().reply), (Json{{"ok", true}}));
}

TEST(LocalAPI, TheTokenIsCheckedBeforeAnyBodyIsRead) {
    Server s(freePorts(1));
    const uint16_t port = s.startAndWait();
    // Each announces a body that never comes: the answer must not wait for it.
    const std::string head = "POST /v1/play HTTP/1.1\r\nContent-Length: 1500000\r\n";
    const struct {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"NoToken", head + "\r\n", 401},
        {"WrongToken", head + "Authorization: Bearer 00\r\n\r\n", 401},
        {"Chunked", head + "Authorization: Bearer " + s.api->token() + "\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        const auto result = rawExchange(port, c.bytes, 5);
        EXPECT_TRUE(result.closed) << c.name;
        EXPECT_EQ(statusOf(result.reply), c.code) << c.name;
    }
}

// A header name with a space before its colon is no header to one reader
// and a header to another, and so are folded lines and lines without a
// colon: refused, never routed.
TEST(LocalAPI, MalformedHeaderLinesAreBadRequests) {
    Server s(freePorts(1));
    const uint16_t port = s.startAndWait();
    const std::string head = "POST /v1/favorite HTTP/1.1\r\nAuthorization: Bearer " + s.api->token() + "\r\n";
    const auto result = rawExchange(port, head + "Content-Length : 2\r\n\r\n{}");
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(statusOf(result.reply), 400) << result.reply;
    for (const test::MalformedHeaderLine& c : test::kMalformedHeaderLines) {
        const auto refused = rawExchange(port, head + c.lines + "\r\nContent-Length: 2\r\n\r\n{}");
        EXPECT_TRUE(refused.closed) << c.what;
        EXPECT_EQ(statusOf(refused.reply), 400) << c.what << ": " << refused.reply;
    }
    EXPECT_EQ(statusOf(rawExchange(port, head + "Content-Length: 2\r\n\r\n{}").reply), 200);
}

TEST(LocalAPI, ClientsWithoutTheTokenCannotCrowdOutOneWithIt) {
    constexpr size_t kHeld = 8;
    Server s(freePorts(1), echo, true, 2'000'000, kHeld);
    const uint16_t port = s.startAndWait();
    // Half send most of a header block and stop; half send a whole head
    // without the token that announces a big body, and never read the refusal.
    std::vector<int> clients;
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = i % 2 ? "GET / HTTP/1.1\r\nX: " + std::string(60'000, 'x')
                                        : "POST /v1/play HTTP/1.1\r\nContent-Length: 1900000\r\n\r\n" +
                                              std::string(30'000, '{');
        const int fd = openConnection(port, bytes);
        ASSERT_GE(fd, 0) << i;
        clients.push_back(fd);
    }
    const auto result = rawExchange(port, "GET /v1/status HTTP/1.1\r\nAuthorization: Bearer " + s.api->token() + "\r\n\r\n");
    EXPECT_EQ(bodyOf(result.reply)["path"], "/v1/status");
    const LocalAPI::Load load = s.api->load();
    EXPECT_LE(load.connections, kHeld);
    EXPECT_LE(load.bytes, kHeld * (64 * 1024 + 65536));
    for (const int fd : clients) ::close(fd);
}

// Every place taken by clients with the token, their requests under way: a
// newcomer waits for the first place to free instead of being closed.
TEST(LocalAPI, ANewcomerWaitsForAPlaceWhileClientsWithTheTokenHoldThemAll) {
    constexpr size_t kHeld = 4;
    Server s(freePorts(1), echo, true, 2'000'000, kHeld);
    const uint16_t port = s.startAndWait();
    const std::string auth = "Authorization: Bearer " + s.api->token() + "\r\n";
    std::vector<int> working;
    for (size_t i = 0; i < kHeld; ++i)
        working.push_back(openConnection(port, "POST /v1/work HTTP/1.1\r\n" + auth + "Content-Length: 2\r\n\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.api->load().connections == kHeld; }, 5000));
    const Exchange newcomer = rawExchange(port, "GET /v1/ping HTTP/1.1\r\n" + auth + "\r\n", 10, [&](int) {
        QTest::qWait(300);
        ::send(working[0], "{}", 2, MSG_NOSIGNAL);  // one of them ends its request
    });
    EXPECT_EQ(bodyOf(newcomer.reply)["path"], "/v1/ping") << newcomer.reply;
    for (const int fd : working) ::close(fd);
}

// A route that answers 20 ms after its request came, from a thread of its own.
class SlowRoute {
public:
    SlowRoute() : thread_([this] { run(); }) {}
    ~SlowRoute() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    LocalAPI::Dispatch dispatch() {
        return [this](std::string, std::string path, APIRoutes::Query, Json, APIRoutes::Done done) {
            std::lock_guard lock(mutex_);
            due_.push_back({Clock::now() + std::chrono::milliseconds(20), std::move(path), std::move(done)});
            changed_.notify_all();
        };
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Due {
        Clock::time_point at;
        std::string path;
        APIRoutes::Done done;
    };
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (due_.empty()) {
                changed_.wait(lock);
                continue;
            }
            if (changed_.wait_until(lock, due_.front().at) != std::cv_status::timeout) continue;
            Due due = std::move(due_.front());
            due_.pop_front();
            due.done(200, {{"path", due.path}});
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Due> due_;  // in the order they are due
    bool stop_ = false;
    std::thread thread_;
};

// 64 clients with the token keep every place busy, each sending its next
// request as soon as the last is answered: a 65th client's requests wait
// their turn and are answered, never closed unread for a newcomer taken in
// the same batch.
TEST(LocalAPI, ANewcomerBesideSixtyFourBusyClientsIsAnsweredEveryTime) {
    constexpr size_t kBusy = 64;
    SlowRoute route;
    Server s(freePorts(1), route.dispatch(), /*manualClock=*/false, 2'000'000, kBusy);
    const uint16_t port = s.startAndWait();
    const std::string auth = "Authorization: Bearer " + s.api->token() + "\r\n\r\n";
    std::atomic<bool> stop{false};
    std::atomic<size_t> answered{0};
    std::vector<std::thread> busy;
    for (size_t i = 0; i < kBusy; ++i)
        busy.emplace_back([&] {
            const std::string request = "POST /v1/work HTTP/1.1\r\n" + auth;
            while (!stop) {
                UniqueFd fd(test::connectLoopback(port));
                const timeval patience{10, 0};  // so the threads end even if the server never answers
                ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
                if (!fd || ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) < 0) continue;
                char chunk[4096];
                ssize_t n = 0, got = 0;
                while ((n = ::recv(fd.get(), chunk, sizeof chunk, 0)) > 0) got += n;
                if (got > 0) ++answered;
            }
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered > 10 * kBusy; }, 20000)) << "the busy clients are served";
    int served = 0;
    std::string failed;
    for (int i = 0; i < 50; ++i) {
        const Exchange e = rawExchange(port, "GET /v1/ping HTTP/1.1\r\n" + auth, 10);
        if (bodyOf(e.reply)["path"] == "/v1/ping") ++served;
        else if (failed.empty()) failed = e.reply.empty() ? "closed unanswered" : e.reply;
    }
    stop = true;
    for (std::thread& t : busy) t.join();
    EXPECT_EQ(served, 50) << failed;
}

TEST(LocalAPI, OutOfDescriptorsWaitingClientsAreClosedNotLeftHanging) {
    Server s(freePorts(1), echo, /*manualClock=*/false);
    const uint16_t port = s.startAndWait();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    constexpr size_t kClients = 20;
    rlimit tight = saved;
    tight.rlim_cur = openDescriptors() + kClients + 10;  // room for every client and ten accepted
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);

    // Every client's socket is made before any connects, so that the server's
    // accepts cannot take the descriptors the clients need.
    std::vector<int> clients;
    for (size_t i = 0; i < kClients; ++i) clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (const int fd : clients) ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::vector<bool> closed(clients.size(), false);
    size_t held = 0;
    const bool settled = QTest::qWaitFor(
        [&] {
            size_t gone = 0;
            for (size_t i = 0; i < clients.size(); ++i) gone += (closed[i] = closed[i] || closedSilently(clients[i]));
            held = s.api->load().connections;
            return gone + held == clients.size();
        },
        5000);
    EXPECT_TRUE(settled) << "held " << held;
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, kClients);
    for (const int fd : clients) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // With descriptors free again, the server serves as before.
    const auto result = rawExchange(port, "GET /again HTTP/1.1\r\nAuthorization: Bearer " + s.api->token() + "\r\n\r\n");
    EXPECT_EQ(bodyOf(result.reply)["path"], "/again");
}
