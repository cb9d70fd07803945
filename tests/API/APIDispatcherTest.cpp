// The dispatcher on a virtual main loop: which reply, and when.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "API/APIDispatcher.h"
#include "API/RouteTable.h"

using namespace quavel;

namespace {

// The main loop with virtual time: tasks run in order of their due time.
// Work handed off the main thread runs whenever the main loop has nothing due.
struct VirtualLoop {
    double now = 0;
    std::multimap<double, std::function<void()>> tasks;
    std::vector<std::function<void()>> worker;
    bool inWorker = false;
    void runAll() {
        while (!tasks.empty() || !worker.empty()) {
            if (tasks.empty()) {
                auto fn = std::move(worker.front());
                worker.erase(worker.begin());
                inWorker = true;
                fn();
                inWorker = false;
                continue;
            }
            auto node = tasks.extract(tasks.begin());
            now = node.key();
            node.mapped()();
        }
    }
};

// Stand-ins for the app objects: the routes under test never touch them.
alignas(16) char playerStorage[16], libraryStorage[16];
Player* const kPlayer = reinterpret_cast<Player*>(playerStorage);
Library* const kLibrary = reinterpret_cast<Library*>(libraryStorage);

struct Fixture {
    VirtualLoop loop;
    Player* player = kPlayer;
    Library* library = kLibrary;
    // The player's status as time goes on: the first entry at or before now wins.
    std::map<double, CoreStatus> timeline = {{0.0, CoreStatus{}}};
    bool playerGone = false;
    RouteTable table;
    APIDispatcher dispatcher{table, APIDispatcher::Hooks{
        [this] { return std::pair(player, library); },
        [this]() -> std::optional<CoreStatus> {
            if (playerGone) return std::nullopt;
            return std::prev(timeline.upper_bound(loop.now + 1e-9))->second;
        },
        [this] { return Json{{"at", loop.now}}; },
        [this](std::function<void()> fn) { loop.tasks.emplace(loop.now, std::move(fn)); },
        [this](double s, std::function<void()> fn) { loop.tasks.emplace(loop.now + s, std::move(fn)); },
        [this](std::function<void()> fn) { loop.worker.push_back(std::move(fn)); },
    }};

    struct Reply {
        int code = 0;
        Json body;
        double at = -1;
        int calls = 0;
    };
    Reply run(const std::string& method, const std::string& path, Json body = Json::object()) {
        Reply reply;
        dispatcher.dispatch(method, path, {}, std::move(body), [&](int code, Json b) {
            reply = {code, std::move(b), loop.now, reply.calls + 1};
        });
        loop.runAll();
        return reply;
    }
};

CoreStatus playingStatus(bool paused = false, bool loading = false) {
    CoreStatus s;
    s.playing = true;
    s.paused = paused;
    if (loading) s.loading = "copying";
    return s;
}

// The engine after an attempt that ended in an error (an open refused).
CoreStatus failedStatus() {
    CoreStatus s;
    s.error = "refused";
    s.errorSerial = 1;
    return s;
}

// The engine waiting for its output device to answer (an open, a stop).
CoreStatus awaitingDevice(bool playing = false) {
    CoreStatus s;
    s.playing = playing;
    s.awaitingDevice = true;
    return s;
}

APIRoutes::Result withStatus(bool wait) {
    APIRoutes::Result r{200, {{"ok", true}, {"status", "handler's own"}}};
    r.withStatus = true;
    r.waitPlaying = wait;
    return r;
}

}  // namespace

TEST(APIDispatcher, StartingAnswers409EvenForPing) {
    const std::pair<Player*, Library*> cases[] = {{nullptr, kLibrary}, {kPlayer, nullptr}, {nullptr, nullptr}};
    for (const auto& [player, library] : cases) {
        Fixture f;
        f.table = RouteTable::standard();
        f.player = player;
        f.library = library;
        const auto reply = f.run("GET", "/v1/ping");
        EXPECT_EQ(reply.code, 409);
        // Marked for the bridge, whatever the language of the text.
        EXPECT_EQ(reply.body,
                  (Json{{"error", "Quavel se está iniciando; inténtalo en un momento"}, {"starting", true}}));
        EXPECT_EQ(reply.at, 0);
    }
}

TEST(APIDispatcher, PingAndUnknownRoutes) {
    Fixture f;
    f.table = RouteTable::standard();
    const auto ping = f.run("GET", "/v1/ping");
    EXPECT_EQ(ping.code, 200);
    EXPECT_EQ(ping.body["app"], "Quavel");
    EXPECT_TRUE(ping.body["version"].is_string());
    EXPECT_EQ(ping.calls, 1);

    const std::pair<const char*, const char*> unknown[] = {
        {"GET", "/v1/control"}, {"GET", "/v1/ping/"}, {"POST", "/v1/ping"}, {"get", "/v1/ping"}, {"GET", "/V1/PING"}};
    for (const auto& [method, path] : unknown) {
        const auto reply = f.run(method, path);
        EXPECT_EQ(reply.code, 404);
        EXPECT_EQ(reply.body["error"], std::string("Ruta desconocida: ") + method + " " + path);
    }
}

TEST(APIDispatcher, HandlerGetsTheRequestAndTheObjects) {
    Fixture f;
    Json seen;
    f.table.add("POST", "/v1/x", [&](Player& p, Library& l, const APIRoutes::Query&, const Json& body) {
        EXPECT_EQ(&p, kPlayer);
        EXPECT_EQ(&l, kLibrary);
        seen = body;
        return APIRoutes::Result{400, {{"error", "no"}}};
    });
    const auto reply = f.run("POST", "/v1/x", {{"a", 1}});
    EXPECT_EQ(seen, (Json{{"a", 1}}));
    EXPECT_EQ(reply.code, 400);
    EXPECT_FALSE(reply.body.contains("status"));
}

TEST(APIDispatcher, StatusComesAfterOneStepWithoutWaiting) {
    Fixture f;
    f.table.add("POST", "/v1/volume", [](auto&, auto&, auto&, auto&) { return withStatus(false); });
    const auto reply = f.run("POST", "/v1/volume");
    EXPECT_NEAR(reply.at, 0.1, 1e-9);
    EXPECT_EQ(reply.code, 200);
    EXPECT_EQ(reply.body["ok"], true);
    EXPECT_NEAR(reply.body["status"]["at"].get<double>(), 0.1, 1e-9);  // replaced the handler's own
    EXPECT_EQ(reply.calls, 1);
}

// The wait for playback ends at the first check that sees it, or once checks
// saw the engine waiting for its device half a second, or an error since the
// route ran: a device that answers does so within that (a busy machine's late
// answer too), and one that stopped answering (a frozen sound server) holds no
// reply.
TEST(APIDispatcher, WaitForPlaybackEndsAtTheFirstCheckThatSeesIt) {
    struct Case {
        std::map<double, CoreStatus> timeline;
        double expectedAt;
    };
    const Case cases[] = {
        {{{0.0, playingStatus()}}, 0.1},                                           // already under way
        {{{0.0, CoreStatus{}}, {0.45, playingStatus()}}, 0.5},                     // starts within the wait
        {{{0.0, CoreStatus{}}}, 3.3},                                              // never: 33 checks
        {{{0.0, playingStatus(true)}}, 3.3},                                       // paused is not under way
        {{{0.0, playingStatus(false, true)}, {1.0, playingStatus()}}, 1.0},        // loading is not either
        {{{0.0, awaitingDevice()}}, 0.5},                                          // a device that does not answer
        {{{0.0, CoreStatus{}}, {0.25, awaitingDevice(true)}}, 0.3},                // nor one that stops answering
        {{{0.0, awaitingDevice()}, {0.35, playingStatus()}}, 0.4},                 // one that answers late
        {{{0.0, CoreStatus{}}, {0.35, failedStatus()}}, 0.4},                      // an attempt that failed
        {{{0.0, failedStatus()}}, 3.3},                                            // not an error from before
    };
    for (const Case& c : cases) {
        Fixture f;
        f.timeline = c.timeline;
        f.table.add("POST", "/v1/play", [](auto&, auto&, auto&, auto&) { return withStatus(true); });
        const auto reply = f.run("POST", "/v1/play");
        EXPECT_NEAR(reply.at, c.expectedAt, 1e-9);
        EXPECT_TRUE(reply.body.contains("status"));
        EXPECT_EQ(reply.calls, 1);
    }
}

// A change that goes on after its route returned: the reply waits for the
// result it settles to, checked at once and then every 0.1 s, 8.1 s at most.
TEST(APIDispatcher, AChangeUnderWayIsWaitedFor) {
    struct Case {
        std::optional<double> settlesAt;  // none: never
        int code;
        double repliedAt;
    };
    for (const Case& c : {Case{0.0, 409, 0.1}, Case{1.0, 409, 1.1}, Case{std::nullopt, 200, 8.2}}) {
        Fixture f;
        f.table.add("POST", "/v1/output", [&](auto&, auto&, auto&, auto&) {
            APIRoutes::Result r = withStatus(false);
            r.settle = [&f, at = c.settlesAt]() -> std::optional<APIRoutes::Result> {
                if (!at || f.loop.now < *at - 1e-9) return std::nullopt;
                APIRoutes::Result refused{409, {{"error", "refused"}}};
                refused.withStatus = true;
                return refused;
            };
            return r;
        });
        const auto reply = f.run("POST", "/v1/output");
        EXPECT_EQ(reply.code, c.code);
        EXPECT_NEAR(reply.at, c.repliedAt, 1e-9);
        EXPECT_TRUE(reply.body.contains("status"));
        EXPECT_EQ(reply.calls, 1);
    }
}

TEST(APIDispatcher, PlayerGoneDuringTheStepRepliesWithoutStatus) {
    Fixture f;
    f.table.add("POST", "/v1/play", [&](auto&, auto&, auto&, auto&) {
        f.playerGone = true;
        return withStatus(true);
    });
    const auto reply = f.run("POST", "/v1/play");
    EXPECT_NEAR(reply.at, 0.1, 1e-9);
    EXPECT_EQ(reply.body["status"], "handler's own");
}

// A reply over big data is made off the main thread from what the handler
// took there; it then goes through the status step like any other.
TEST(APIDispatcher, ShapedRepliesAreMadeOffTheMainThread) {
    for (const bool status : {false, true}) {
        Fixture f;
        bool shapedOffMain = false;
        f.table.add("GET", "/v1/big", [&](auto&, auto&, auto&, auto&) {
            APIRoutes::Result r;
            r.shape = [&f, &shapedOffMain, status] {
                shapedOffMain = f.loop.inWorker;
                APIRoutes::Result shaped = withStatus(false);
                shaped.withStatus = status;
                return shaped;
            };
            return r;
        });
        const auto reply = f.run("GET", "/v1/big");
        EXPECT_TRUE(shapedOffMain);
        EXPECT_EQ(reply.calls, 1);
        EXPECT_EQ(reply.body["ok"], true);
        EXPECT_EQ(reply.body["status"].is_object(), status);
    }
}
