// The API client against a fake application API on loopback: the request it
// sends, what each reply becomes, and when it may send a request again.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Bridge/ApiClient.h"
#include "support/LocalHttpServer.h"

using namespace quavel::mcp;
using quavel::test::LocalHttpServer;
using Kind = CallResult::Kind;

namespace {

// Both places that build a client pass this in as the text to return when waiting ends without a
// reply, so the time-out test can compare the message word for word.
constexpr const char* kGiveUp = "No consigo hablar con Quavel.";

// Undoes %XX escapes only: a '+' stays a '+', so a client that wrote spaces that way would fail
// the comparisons below. An escape needs two characters after the '%'; a '%' nearer the end is
// copied as it is. In "50%25" the '%' is at 2 and 2 + 2 < 5, so "25" is read as hex 37 and the
// result is "50%". Bytes are decoded singly, so a UTF-8 character comes back together from its
// escapes.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // Steps over the two digits; the loop's own ++i then moves past the last of them.
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Query items of a request target, decoded.
Query decodedQuery(const std::string& target) {
    // The text is split at '&' and '=' before anything is decoded, so separators that were escaped
    // inside a name or value don't split it: "a%26b=%3D" gives the single pair "a&b" and "=".
    // Order is kept, which lets a test compare the result with the query it sent.
    Query items;
    const auto q = target.find('?');
    if (q == std::string::npos) return items;
    std::string rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string item = rest.substr(0, amp);
        const auto eq = item.find('=');
        items.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
        // After the last item there is no '&', and the emptied rest ends the loop.
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    }
    return items;
}

// Builds the text that the readInfoFile hook hands over, with an integer port and a string token,
// the two things parseApiInfo insists on.
std::string infoFor(int port, const std::string& token = "tok") {
    return Json{{"port", port}, {"token", token}, {"pid", 1}, {"version", "0.1.0"}}.dump();
}

// The client's surroundings, scripted.
struct World {
    // Empty stands for an api.json that isn't there. The hook reads this on every call, so a test
    // can make the file appear or change while the client is waiting.
    std::optional<std::string> info;
    ListenerState listener = ListenerState::Own;
    // When set, the real loopbackListener looks at the port and the scripted state above is
    // ignored.
    bool useRealListener = false;
    bool running = false;
    int launches = 0;
    int sleeps = 0;
    std::vector<std::string> logs;
    std::function<void()> onLaunch;
    quavel::ManualClock clock;

    // The hooks capture this World by pointer, so it must stay where it is and outlive the client
    // that holds them.
    ApiClient::Hooks hooks() {
        ApiClient::Hooks h;
        h.readInfoFile = [this] { return info; };
        h.listener = [this](int port) { return useRealListener ? loopbackListener(port) : listener; };
        h.isRunning = [this] { return running; };
        h.launch = [this] {
            ++launches;
            // Runs inside the launch, so what it changes, usually info, is already there when the
            // client looks again after its next wait. The launch reports success even if nothing
            // changed.
            if (onLaunch) onLaunch();
            return true;
        };
        h.sleep = [this](double s) {
            ++sleeps;
            // Time moves here and only here: a wait of many seconds passes at once, and the
            // client's deadline is still reached because it reads this same clock.
            clock.advance(s);
        };
        h.log = [this](const std::string& line) { logs.push_back(line); };
        return h;
    }
};

// world is declared before client and so is destroyed after it, as the captured pointers and the
// clock need.
struct ClientFixture : ::testing::Test {
    World world;
    std::unique_ptr<ApiClient> client;
    void SetUp() override {
        client = std::make_unique<ApiClient>(world.hooks(), quavel::Http::shared(), world.clock,
                                             std::string(kGiveUp));
    }
};

TEST_F(ClientFixture, GetCarriesTheTokenAndTheQueryButNoBody) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    world.info = infoFor(server.port(), "abc123");
    const Query query{{"q", "two words"}, {"limit", "5"}};
    EXPECT_EQ(client->call("GET", "/v1/search", query, std::nullopt).kind, Kind::Ok);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target.substr(0, requests[0].target.find('?')), "/v1/search");
    EXPECT_EQ(decodedQuery(requests[0].target), query);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer abc123");
    EXPECT_EQ(requests[0].header("Content-Type"), "");
    EXPECT_EQ(requests[0].body, "");
}

// One exchange may last a minute but not go silent for more than 15 s: an
// application that stopped answering mid-reply is given up on sooner.
TEST(ApiClient, AnExchangeHasBothItsTimeOuts) {
    // Answers by itself without a connection, so the port below needs no listener. seen is mutable
    // because perform is const.
    struct Recording : quavel::Http {
        mutable std::vector<Request> seen;
        Response perform(const Request& request) const override {
            seen.push_back(request);
            Response r;
            r.status = 200;
            r.body = "{}";
            return r;
        }
    } http;
    World world;
    world.info = infoFor(47847);
    ApiClient client(world.hooks(), http, world.clock, kGiveUp);
    EXPECT_EQ(client.call("GET", "/v1/status", {}, std::nullopt).kind, Kind::Ok);
    ASSERT_EQ(http.seen.size(), 1u);
    EXPECT_EQ(http.seen[0].timeout, 60);
    EXPECT_EQ(http.seen[0].stallTimeout, 15);
}

TEST_F(ClientFixture, PostAlwaysCarriesAJsonBody) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    world.info = infoFor(server.port());
    // Even an empty object must go out as "{}" with its content type, not as a POST without a
    // body.
    client->call("POST", "/v1/favorite", {}, Json::object());
    client->call("POST", "/v1/play", {}, Json{{"album_id", "a/b"}, {"track_ids", {1, 2}}});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/v1/favorite");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, "{}");
    // Compared as parsed JSON, so the order of keys and the spacing don't matter.
    EXPECT_EQ(Json::parse(requests[1].body), (Json{{"album_id", "a/b"}, {"track_ids", {1, 2}}}));
}

TEST_F(ClientFixture, QueryTextReachesTheAppUnchanged) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    world.info = infoFor(server.port());
    // Nearly every value holds something that a query would read differently if sent raw:
    // separators, a '+', a lone '%', a fragment mark, or bytes outside ASCII.
    const std::vector<std::string> values = {"a b", "x&y=z", "1+1", "café ñandú", "50%", "?#/", "日本"};
    // The second item puts separators in the name as well, so names must be escaped just like
    // values.
    for (const auto& v : values) client->call("GET", "/v1/albums", {{"q", v}, {"a&b", "="}}, std::nullopt);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& target = requests[i].target;
        // A raw '+' may be read as a space and a '#' would start a fragment, so "1+1" has to
        // travel with its '+' escaped.
        EXPECT_EQ(target.find_first_of(" +#"), std::string::npos) << target;
        EXPECT_EQ(decodedQuery(target), (Query{{"q", values[i]}, {"a&b", "="}}));
    }
    client->call("GET", "/v1/status", {}, std::nullopt);
    // Without items there is no trailing '?'.
    EXPECT_EQ(server.requests().back().target, "/v1/status");
}

TEST_F(ClientFixture, RepliesBecomeResults) {
    struct Case {
        int status;
        std::string body;
        Kind kind;
        // Whether the result also keeps the reply's exact text.
        bool raw;
        Json object;
    };
    // Raw text is kept only for a 200 whose body is valid JSON: "1.50" survives there though the
    // object holds 1.5, and an array is kept while the object stays empty. An empty body or a
    // stray 0xFF byte still counts as Ok, but without raw text. Error replies give their status
    // and whatever object they carried, and an empty object if the body wasn't JSON.
    const std::vector<Case> cases = {
        {200, R"({"ok":true,"n":1.50})", Kind::Ok, true, Json{{"ok", true}, {"n", 1.5}}},
        {200, "[1,2]", Kind::Ok, true, Json::object()},
        {200, "", Kind::Ok, false, Json::object()},
        {200, "{\"t\":\"\xff\"}", Kind::Ok, false, Json::object()},
        {404, R"({"error":"Ruta desconocida","path":"/v1/x"})", Kind::Http, false,
         Json{{"error", "Ruta desconocida"}, {"path", "/v1/x"}}},
        {502, "Bad gateway", Kind::Http, false, Json::object()},
        {409, R"({"error":"Volumen fijo"})", Kind::Http, false, Json{{"error", "Volumen fijo"}}},
        {401, R"({"error":"Token no válido"})", Kind::Http, false, Json{{"error", "Token no válido"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        LocalHttpServer server([&](const auto&) {
            return LocalHttpServer::Reply{LocalHttpServer::response(c.status, c.body)};
        });
        world.info = infoFor(server.port());
        world.running = true;
        const CallResult r = client->call("GET", "/v1/status", {}, std::nullopt);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.object, c.object);
        EXPECT_EQ(r.raw.has_value(), c.raw);
        if (c.raw) {
            EXPECT_EQ(*r.raw, c.body);
        }
        if (c.kind == Kind::Http) {
            EXPECT_EQ(r.status, c.status);
        }
        EXPECT_EQ(server.requests().size(), 1u) << "errors from the app are final";
        // The same world serves all the cases, so this holds for every case so far, the 409 about
        // a fixed volume and the 502 included.
        EXPECT_EQ(world.sleeps, 0);
    }
}

TEST_F(ClientFixture, AStartingAppIsAskedAgainWithoutALaunch) {
    // Atomic because the server answers while the test's own thread is blocked in the call.
    std::atomic<int> seen{0};
    // Marked, in an English session; and in the words of an app without the mark.
    LocalHttpServer server([&](const auto&) {
        // A 409 is normally final, as in the test above; these two are not, the first for its
        // "starting" flag, the second for its wording alone. The request is a POST, yet asking
        // again is harmless because the app said it wasn't ready to act on it.
        if (++seen == 1)
            return LocalHttpServer::Reply{LocalHttpServer::response(
                409, R"({"error":"Quavel is starting; try again in a moment","starting":true})")};
        if (seen == 2)
            return LocalHttpServer::Reply{LocalHttpServer::response(
                409, R"({"error":"Quavel se está iniciando; inténtalo en un momento"})")};
        return LocalHttpServer::Reply{LocalHttpServer::response(200, R"({"playing":true})")};
    });
    world.info = infoFor(server.port());
    world.running = true;
    const CallResult r = client->call("POST", "/v1/control", {}, Json{{"action", "next"}});
    EXPECT_EQ(r.kind, Kind::Ok);
    EXPECT_EQ(*r.raw, R"({"playing":true})");
    EXPECT_EQ(server.requests().size(), 3u);
    // One wait after each of the two refusals, none after the answer.
    EXPECT_EQ(world.sleeps, 2);
    EXPECT_EQ(world.launches, 0);
    EXPECT_TRUE(world.logs.empty());
}

TEST_F(ClientFixture, AnAppThatIsNotRunningIsStartedOnceAndFound) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    // The port becomes known only through the launch, so the request can't reach the server unless
    // the client starts the app and then reads the file again.
    world.onLaunch = [&] { world.info = infoFor(server.port()); };
    const CallResult r = client->call("GET", "/v1/status", {}, std::nullopt);
    EXPECT_EQ(r.kind, Kind::Ok);
    EXPECT_EQ(world.launches, 1);
    EXPECT_EQ(world.logs, std::vector<std::string>{"Quavel no está abierto; abriéndolo"});
    EXPECT_EQ(world.sleeps, 1) << "the first retry comes after one wait";
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ClientFixture, WaitingEndsAfterTwentySecondsWithTheMessage) {
    world.running = true;  // running, but its api.json never appears
    const CallResult r = client->call("GET", "/v1/status", {}, std::nullopt);
    EXPECT_EQ(r.kind, Kind::Bad);
    EXPECT_EQ(r.message, kGiveUp);
    EXPECT_EQ(world.launches, 0);
    // The clock moves only by these sleeps, so their number is the wait divided by the interval,
    // rounded up: 20 s in steps of 0.3 s, say, would take 67.
    EXPECT_EQ(world.sleeps, int(std::ceil(ApiClient::kLaunchWait / ApiClient::kRetryInterval)));
}

TEST_F(ClientFixture, APostThatMayHaveArrivedIsNotSentAgain) {
    // The app takes the request and never answers: a toggle or an enqueue
    // may already have happened, so resending it could do it twice.
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{"", true}; });
    world.info = infoFor(server.port());
    world.running = true;
    // The server is a real one, so this time-out passes in real time; a short one keeps the test
    // quick.
    client->requestTimeout = 0.3;
    const CallResult r = client->call("POST", "/v1/control", {}, Json{{"action", "toggle"}});
    // Failed, not Bad: the request went out and its outcome is unknown, whereas Bad in these tests
    // means nothing was sent.
    EXPECT_EQ(r.kind, Kind::Failed);
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(world.sleeps, 0);
}

TEST_F(ClientFixture, AGetThatTimedOutIsAskedAgain) {
    std::atomic<int> seen{0};
    LocalHttpServer server([&](const auto&) {
        // The first request is left unanswered until it times out. Reading the queue changes
        // nothing, so the client may ask twice, unlike with the POST above.
        if (++seen == 1) return LocalHttpServer::Reply{"", true};
        return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")};
    });
    world.info = infoFor(server.port());
    world.running = true;
    client->requestTimeout = 0.3;
    EXPECT_EQ(client->call("GET", "/v1/queue", {}, std::nullopt).kind, Kind::Ok);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ClientFixture, ARefusedPostIsSentAgainOnceTheAppListens) {
    // Optional so that the server can be destroyed while its port number is kept.
    std::optional<LocalHttpServer> server;
    server.emplace([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    const int stalePort = server->port();
    server.reset();  // nothing listens there now: connecting is refused
    world.info = infoFor(stalePort);
    LocalHttpServer fresh([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    world.onLaunch = [&] { world.info = infoFor(fresh.port()); };
    // A refused connection delivered nothing, so even a toggle can be sent again without happening
    // twice. The app isn't running here, so the client launches it, and the new info leads to the
    // server that listens.
    const CallResult r = client->call("POST", "/v1/control", {}, Json{{"action", "toggle"}});
    EXPECT_EQ(r.kind, Kind::Ok);
    EXPECT_EQ(world.launches, 1);
    EXPECT_EQ(fresh.requests().size(), 1u);
}

TEST_F(ClientFixture, TheTokenGoesOnlyToThisUsersSocket) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    world.info = infoFor(server.port(), "secret");
    // The state stays Foreign after the launch too, so every retry is turned down until the
    // waiting ends, and the server must see no request at all.
    world.listener = ListenerState::Foreign;
    const CallResult r = client->call("GET", "/v1/status", {}, std::nullopt);
    EXPECT_EQ(r.kind, Kind::Bad);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(world.launches, 1) << "our own app will take another port";
    ASSERT_EQ(world.logs.size(), 2u) << "the foreign port is named once, not on every retry";
    EXPECT_NE(world.logs[0].find("otro usuario"), std::string::npos);
}

TEST_F(ClientFixture, AReallyListeningSocketOfThisUserIsTrusted) {
    LocalHttpServer server([](const auto&) { return LocalHttpServer::Reply{LocalHttpServer::response(200, "{}")}; });
    world.info = infoFor(server.port());
    // The server belongs to this very process, so the real lookup has to find it to be the user's
    // own.
    world.useRealListener = true;
    EXPECT_EQ(client->call("GET", "/v1/status", {}, std::nullopt).kind, Kind::Ok);
}

TEST_F(ClientFixture, AnUnusablePortIsABadUrl) {
    // rawCall takes the info directly, so no file, launch or wait is involved. -1 is what
    // parseApiInfo gives for a port out of range, so such a file ends in this message.
    for (const ApiInfo& info : {ApiInfo{-1, "t"}, ApiInfo{0, "t"}}) {
        const CallResult r = client->rawCall(info, "GET", "/v1/status", {}, std::nullopt);
        EXPECT_EQ(r.kind, Kind::Bad);
        EXPECT_EQ(r.message, "URL no válida");
    }
}

TEST(ApiInfo, OnlyAnIntegerPortAndAStringTokenCount) {
    struct Case {
        std::string text;
        // Empty means the whole text is rejected; -1 means it is accepted but its port can't be
        // used.
        std::optional<int> port;
    };
    // The port must be written as an integer, so 47847.0 and "47847" are rejected, while integers
    // out of range become -1, even 2^64 - 1. A token may be empty but must be a string, and one
    // with a line break is rejected, since it would end the Authorization header early. The first
    // two cases must stay first: the pid checks below pick them by index.
    const std::vector<Case> cases = {
        {R"({"port":47848,"token":"abc","pid":12,"version":"1"})", 47848},
        {R"({"port":47848,"token":"abc","pid":"12"})", 47848},
        {R"({"port":47848,"token":""})", 47848},
        {R"({"port":"47847","token":"abc"})", std::nullopt},
        {R"({"port":47847.0,"token":"abc"})", std::nullopt},
        {R"({"port":47847})", std::nullopt},
        {R"({"port":47847,"token":5})", std::nullopt},
        {R"([47847,"abc"])", std::nullopt},
        {"{broken", std::nullopt},
        {"", std::nullopt},
        {R"({"port":47847,"token":"ab\r\nX-Evil: 1"})", std::nullopt},
        {R"({"port":70000,"token":"abc"})", -1},
        {R"({"port":-5,"token":"abc"})", -1},
        {R"({"port":18446744073709551615,"token":"abc"})", -1},
    };
    // The process that wrote the file, when it says which.
    EXPECT_EQ(parseApiInfo(cases[0].text)->pid, 12);
    // A pid that isn't a number reads as 0 and doesn't spoil the rest.
    EXPECT_EQ(parseApiInfo(cases[1].text)->pid, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto info = parseApiInfo(c.text);
        // ASSERT, not EXPECT: the port is read from both optionals next, so they must agree on
        // having one.
        ASSERT_EQ(info.has_value(), c.port.has_value());
        if (info) {
            EXPECT_EQ(info->port, *c.port);
        }
    }
}

TEST(ApiInfo, LivesInTheApplicationsDataFolder) {
    // XDG_DATA_HOME must be set before this runs, because a std::string can't be made from the
    // null that getenv returns otherwise.
    EXPECT_EQ(apiInfoPath(), std::string(std::getenv("XDG_DATA_HOME")) + "/Quavel/api.json");
}

}  // namespace
