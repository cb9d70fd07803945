/*
 * Takes an API request to its reply through hooks for the main loop, delays and a work queue.
 * dispatch posts the routing; a result with a shape step has that step run through offMain when
 * there is one, then returns by another post. finish sends results with settle through repeated
 * checks, those with withStatus through delayed snapshots, and answers the rest at once. The
 * queued lambdas capture this, so the dispatcher must outlive them.
 */
#include "API/APIDispatcher.h"

#include "API/APIContext.h"
#include "API/RouteTable.h"
#include "Player/Player.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "Records/Loc.h"

namespace quavel {

APIDispatcher::APIDispatcher(const RouteTable& table, Hooks hooks) : table_(table), hooks_(std::move(hooks)) {}

APIDispatcher& APIDispatcher::standard() {
    // The hooks are given by position, and the post and offMain lambdas take the same argument, so
    // swapping them would still compile.
    static APIDispatcher dispatcher(RouteTable::standard(), Hooks{
        [] { return std::pair(APIContext::shared().player(), APIContext::shared().library()); },
        []() -> std::optional<CoreStatus> {
            Player* player = APIContext::shared().player();
            if (!player) return std::nullopt;
            return player->live().status();
        },
        [] {
            Player* player = APIContext::shared().player();
            return player ? APIRoutes::status(*player) : Json::object();
        },
        [](std::function<void()> fn) { MainLoop::post(std::move(fn)); },
        [](double seconds, std::function<void()> fn) { MainLoop::after(seconds, std::move(fn)); },
        [](std::function<void()> fn) {
            // Never deleted, so no destructor runs at exit; being serial, one slow shape step
            // holds back the next.
            static SerialQueue* shaping = new SerialQueue("Quavel.apiShape");
            shaping->async(std::move(fn));
        },
    });
    return dispatcher;
}

void APIDispatcher::dispatch(std::string method, std::string path, APIRoutes::Query query, Json body,
                             APIRoutes::Done done) {
    // The query and body live in this closure, which can be gone before an offMain shape step
    // runs, so a handler's shape must own whatever it uses from them.
    hooks_.post([this, method = std::move(method), path = std::move(path), query = std::move(query),
                 body = std::move(body), done = std::move(done)]() mutable {
        APIRoutes::Result result = route(method, path, query, body);
        if (!result.shape) return finish(std::move(result), std::move(done));
        auto shape = [this, shape = std::move(result.shape), done = std::move(done)]() mutable {
            APIRoutes::Result shaped;
            try {
                // What shape returns replaces the route's result whole: a code, settle or
                // withStatus set beside shape is dropped. An exception becomes a 500, so the
                // caller still gets its reply.
                shaped = shape();
            } catch (const std::exception&) {
                shaped = {500, {{"error", Loc::translate("Respuesta interna no disponible")}}};
            }
            shaped.shape = nullptr;
            hooks_.post([this, shaped = std::move(shaped), done = std::move(done)]() mutable {
                finish(std::move(shaped), std::move(done));
            });
        };
        if (hooks_.offMain)
            hooks_.offMain(std::move(shape));
        else
            shape();
    });
}

void APIDispatcher::finish(APIRoutes::Result result, APIRoutes::Done done) {
    // Settling comes before the status; the settled result passes through finish again, where its
    // own withStatus is honoured.
    if (result.settle) return settleStep(kSettleChecks, std::move(result), std::move(done));
    if (!result.withStatus) {
        done(result.code, std::move(result.body));
        return;
    }
    // An error the engine reports after this is the end of an attempt to play.
    const std::optional<CoreStatus> now = hooks_.snapshot();
    const int64_t errorSerial = now ? now->errorSerial : 0;
    statusStep(kStatusRetries, 0, result.code, std::move(result.body), result.waitPlaying, errorSerial, std::move(done));
}

APIRoutes::Result APIDispatcher::route(const std::string& method, const std::string& path,
                                       const APIRoutes::Query& query, const Json& body) const {
    const auto [player, library] = hooks_.context();
    // Checked before the path is looked up, so even an unknown path answers 409 during start-up.
    if (!player || !library)
        return {409, {{"error", Loc::translate("Quavel se está iniciando; inténtalo en un momento")}, {"starting", true}}};
    const RouteTable::Handler* handler = table_.find(method, path);
    if (!handler) return {404, {{"error", Loc::translate("Ruta desconocida: %@ %@", {method, path})}}};
    return (*handler)(*player, *library, query, body);
}

// The first check is immediate, later ones come kStatusDelay apart: starting at 2, settle is asked
// at 2, 1 and 0, then the route's own result is used.
void APIDispatcher::settleStep(int checksLeft, APIRoutes::Result result, APIRoutes::Done done) {
    // The player gone (quitting): the reply goes as the route made it.
    std::optional<APIRoutes::Result> settled;
    if (hooks_.context().first) settled = result.settle();
    if (!settled && (checksLeft < 1 || !hooks_.context().first)) settled = std::move(result);
    if (settled) {
        // The fallback result still carries settle; left in place, finish would send it back here
        // again and again.
        settled->settle = nullptr;
        return finish(std::move(*settled), std::move(done));
    }
    hooks_.after(kStatusDelay, [this, checksLeft, result = std::move(result), done = std::move(done)]() mutable {
        settleStep(checksLeft - 1, std::move(result), std::move(done));
    });
}

// Waits one delay even when waitPlaying is false, so the snapshot is taken after the command has
// had time to act.
void APIDispatcher::statusStep(int retriesLeft, int awaited, int code, Json body, bool waitPlaying,
                              int64_t errorSerial, APIRoutes::Done done) {
    hooks_.after(kStatusDelay, [this, retriesLeft, awaited, code, body = std::move(body), waitPlaying, errorSerial,
                                done = std::move(done)]() mutable {
        const std::optional<CoreStatus> snapshot = hooks_.snapshot();
        if (!snapshot) {
            done(code, std::move(body));
            return;
        }
        // Playback under way, or nothing to wait for: the device does not
        // answer, or the attempt ended in an error (a refused open).
        const bool underWay = snapshot->playing && !snapshot->paused && !snapshot->loading;
        // Counts checks in a row: waiting, waiting, not waiting, waiting gives 1, 2, 0, 1.
        const int awaitedNow = snapshot->awaitingDevice ? awaited + 1 : 0;
        // The serial is compared with the one finish read, so an error from before that does not
        // cut the wait short.
        const bool stuck = awaitedNow >= kDeviceWaitChecks || snapshot->errorSerial != errorSerial;
        if (waitPlaying && retriesLeft >= 1 && !underWay && !stuck) {
            statusStep(retriesLeft - 1, awaitedNow, code, std::move(body), waitPlaying, errorSerial, std::move(done));
            return;
        }
        // Read afresh rather than built from the snapshot, and it replaces any status the route
        // put in the body.
        body["status"] = hooks_.status();
        done(code, std::move(body));
    });
}

}  // namespace quavel
