#pragma once
// Runs API requests through a route table on the main thread and, for routes
// that ask for it, adds the player status to the reply: 0.1 s after the route
// ran (the engine has taken the command and the player published what it
// did), or, when the route asks to wait for playback, at the first of checks
// 0.1 s apart that finds it under way (3.3 s at most; a timed-out wait is no
// error). The wait never waits long on the output device: checks that find
// the engine waiting for its device to answer for half a second (a call a
// busy machine answers late takes part of that), or an error it reported
// since the route ran (an open refused), end it, and the status goes as it is
// (a sound server that stopped answering would hold it the whole time). A
// route whose change goes on after it returned (a renderer connecting) is
// first waited for, in steps of the same length, up to 8.1 s. Keeps no state
// between requests.

#include <functional>
#include <optional>
#include <utility>

#include "API/APIRoutes.h"

namespace quavel {

class Player;
class Library;
class RouteTable;

class APIDispatcher {
public:
    static constexpr double kStatusDelay = 0.1;
    static constexpr int kStatusRetries = 32;
    // Checks in a row that find the engine waiting on its device before the
    // wait for playback ends.
    static constexpr int kDeviceWaitChecks = 5;
    // 8.1 s: longer than a renderer's connection takes to succeed or fail.
    static constexpr int kSettleChecks = 81;

    // What the dispatcher reaches outside itself; tests replace each.
    struct Hooks {
        // The player and the library as the app has handed them over (nullptr when absent).
        std::function<std::pair<Player*, Library*>()> context;
        // The player's live status snapshot; nullopt once the player is gone.
        std::function<std::optional<CoreStatus>()> snapshot;
        // The status object of the player (APIRoutes::status).
        std::function<Json()> status;
        // Main-thread scheduling (MainLoop::post and MainLoop::after).
        std::function<void(std::function<void()>)> post;
        std::function<void(double seconds, std::function<void()>)> after;
        // Runs a reply's shaping off the main thread (empty: at once, in place).
        std::function<void(std::function<void()>)> offMain{};
    };

    // The table and the dispatcher must outlive every request handed in.
    APIDispatcher(const RouteTable& table, Hooks hooks);

    // The app's dispatcher: the standard table, APIContext and the main loop.
    static APIDispatcher& standard();

    // Any thread; done runs on the main thread, exactly once.
    void dispatch(std::string method, std::string path, APIRoutes::Query query, Json body, APIRoutes::Done done);
    // Main thread: 409 while the player or the library is absent, 404 for a
    // method and path no row has, else the handler's result.
    APIRoutes::Result route(const std::string& method, const std::string& path, const APIRoutes::Query& query,
                            const Json& body) const;

private:
    void finish(APIRoutes::Result result, APIRoutes::Done done);
    // `awaited`: the checks in a row before this one that found the engine waiting on its device.
    void statusStep(int retriesLeft, int awaited, int code, Json body, bool waitPlaying, int64_t errorSerial,
                    APIRoutes::Done done);
    void settleStep(int checksLeft, APIRoutes::Result result, APIRoutes::Done done);

    const RouteTable& table_;
    Hooks hooks_;
};

}  // namespace quavel
