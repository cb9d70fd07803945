// A request the local API cannot take is answered with its status, through
// curl and through the MCP bridge's own client: a Content-Length that is no
// plain length never runs a route on an empty body, and a header block or a
// body over the limits is refused with 431 or 413 instead of being dropped.

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "API/LocalAPI.h"
#include "Bridge/ApiClient.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;

namespace {

// The server with a route that only counts the requests it is handed.
struct CountingAPI {
    // Atomic because the server may call the route on its own thread while the test reads the
    // count.
    std::atomic<int> routed{0};
    // Declared after the counter so that it is destroyed first: the route it holds uses this
    // object.
    std::unique_ptr<LocalAPI> api;

    // The player and library can be null because the route given here replaces the app's own and
    // touches neither. The constructor returns once the port is known, which is 0 until the server
    // listens.
    CountingAPI() {
        LocalAPI::Options o;
        o.firstPort = test::freeLoopbackPort();
        o.infoPath = test::makeTempDir("support") + "/api.json";
        o.log = [](const std::string&) {};
        o.dispatch = [this](std::string, std::string, APIRoutes::Query, Json, APIRoutes::Done done) {
            ++routed;
            done(200, {{"ok", true}});
        };
        api = std::make_unique<LocalAPI>(std::move(o));
        api->start(nullptr, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return api->port() != 0; }, 10000));
    }
    std::string url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(api->port()) + target; }
};

}  // namespace

TEST(LocalAPIRefusals, MalformedAndOversizedRequestsAreAnsweredAndNeverRouted) {
    CountingAPI s;
    const std::string big = test::makeTempDir("body") + "/body.json";
    // The temporary stream closes with this statement, so curl finds the whole file. The padding
    // alone is already over the body limit.
    std::ofstream(big) << "{\"pad\":\"" << std::string(2'100'000, 'x') << "\"}";
    // In the row with two lengths the body is really 22 bytes, "{}" and twenty spaces, so both
    // lengths are plausible and the request is refused for being ambiguous. The length of twenty
    // digits does not fit in 64 bits; it counts as too large, 413, and not as malformed.
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* target;
        int code;
        const char* error;
    } cases[] = {
        {"negative length", {"-H", "Content-Length: -1", "--data-binary", "{}"}, "/v1/favorite", 400, "Petición HTTP no válida"},
        {"length with letters", {"-H", "Content-Length: 5x", "--data-binary", "{}"}, "/v1/favorite", 400, "Petición HTTP no válida"},
        {"two lengths", {"-H", "Content-Length: 22", "-H", "Content-Length: 2", "--data-binary", "{}" + std::string(20, ' ')},
         "/v1/favorite", 400, "Petición HTTP no válida"},
        {"length of twenty digits", {"-H", "Content-Length: 99999999999999999999", "--data-binary", "{}"}, "/v1/favorite",
         413, "La petición es demasiado grande"},
        {"header block over 64 KB", {"-H", "X-Pad: " + std::string(70'000, 'x')}, "/v1/ping", 431,
         "Las cabeceras de la petición son demasiado grandes"},
        {"body over 2 MB", {"--data-binary", "@" + big}, "/v1/favorite", 413, "La petición es demasiado grande"},
    };
    for (const auto& c : cases) {
        // curl writes the status on a line of its own after the body; the last line break is where
        // the two are parted below.
        std::vector<std::string> args = {"-sS", "-w", "\n%{http_code}", "-H", "Authorization: Bearer " + s.api->token()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(s.url(c.target));
        const test::ToolResult result = test::runTool("curl", args, 20);
        // curl fails when the connection is dropped without a reply, so this tells a refusal from
        // a closed socket.
        ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
        const size_t cut = result.out.rfind('\n');
        EXPECT_EQ(result.out.substr(cut + 1), std::to_string(c.code)) << c.what;
        EXPECT_EQ(Json::parse(result.out.substr(0, cut), nullptr, false), (Json{{"error", c.error}})) << c.what;
    }
    // Checked once after all the rows, since a single routed request would show here.
    EXPECT_EQ(s.routed, 0);
    // The same server goes on routing what it can read.
    const auto ok = test::runTool("curl", {"-sS", "-H", "Authorization: Bearer " + s.api->token(), "--data-binary", "{}",
                                           s.url("/v1/favorite")}, 20);
    EXPECT_EQ(Json::parse(ok.out, nullptr, false), (Json{{"ok", true}}));
    EXPECT_EQ(s.routed, 1);
}

TEST(LocalAPIRefusals, TheBridgeReportsAnOversizedRequestAtOnce) {
    CountingAPI s;
    ManualClock clock;
    int sleeps = 0, launches = 0;
    mcp::ApiClient::Hooks hooks;
    const std::string info = Json{{"port", s.api->port()}, {"token", s.api->token()}}.dump();
    hooks.readInfoFile = [&] { return std::optional<std::string>(info); };
    // Together with the next hook this describes an app that is running and owns its port, so the
    // client has no reason to launch it or wait for it.
    hooks.listener = [](int) { return mcp::ListenerState::Own; };
    hooks.isRunning = [] { return true; };
    hooks.launch = [&] { return ++launches, true; };
    // Moves the manual clock instead of waiting, so a client that retried would be counted without
    // slowing the test.
    hooks.sleep = [&](double seconds) { ++sleeps, clock.advance(seconds); };
    hooks.log = [](const std::string&) {};
    mcp::ApiClient client(hooks, Http::shared(), clock, "No consigo hablar con Quavel");

    // The long text goes into the query and so into the request's head, which takes it over the
    // header limit and not the body limit.
    const mcp::CallResult head = client.call("GET", "/v1/search", {{"q", std::string(70'000, 'x')}}, std::nullopt);
    EXPECT_EQ(head.kind, mcp::CallResult::Kind::Http) << head.message;
    EXPECT_EQ(head.status, 431);
    const mcp::CallResult body =
        client.call("POST", "/v1/favorite", {}, Json{{"pad", std::string(2'100'000, 'x')}});
    // This kind means that the server's answer reached the caller with its status, rather than
    // being reported as a failed connection.
    EXPECT_EQ(body.kind, mcp::CallResult::Kind::Http) << body.message;
    EXPECT_EQ(body.status, 413);
    EXPECT_EQ(body.object, (Json{{"error", "La petición es demasiado grande"}}));
    // An HTTP refusal is final: the client neither waits and retries nor starts the app again.
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(s.routed, 0);
}
