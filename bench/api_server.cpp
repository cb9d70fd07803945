// Requests per second of the local control API on loopback, measured by wrk
// with 8 connections: GET /v1/ping through the main thread's dispatcher (as
// the app serves it), and the same server answering on its own thread, which
// shows what the hop to the main thread costs. Every reply closes its
// connection, so this is also the accept rate.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <QCoreApplication>

#include <string>

#include "API/APIDispatcher.h"
#include "API/LocalAPI.h"
#include "API/RouteTable.h"
#include "Platform/MainLoop.h"
#include "wrk_run.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

constexpr int kSeconds = 5;

// Stand-ins for the app objects, which ping never touches; they are handed
// to a dispatcher of the app's route table on the main loop, as the app's own is.
alignas(16) char playerStorage[16], libraryStorage[16];

APIDispatcher& mainThreadDispatcher() {
    static APIDispatcher dispatcher(RouteTable::standard(), APIDispatcher::Hooks{
        [] { return std::pair(reinterpret_cast<Player*>(playerStorage), reinterpret_cast<Library*>(libraryStorage)); },
        []() -> std::optional<CoreStatus> { return std::nullopt; },
        [] { return Json::object(); },
        [](std::function<void()> fn) { MainLoop::post(std::move(fn)); },
        [](double seconds, std::function<void()> fn) { MainLoop::after(seconds, std::move(fn)); },
    });
    return dispatcher;
}

std::string tempFolder() {
    static const std::string dir = test::makeTempDir("api");
    return dir;
}

void serve(benchmark::State& state, LocalAPI::Dispatch dispatch) {
    LocalAPI::Options options;
    options.firstPort = 47900;
    options.infoPath = tempFolder() + "/api.json";
    options.dispatch = std::move(dispatch);
    options.log = [](const std::string&) {};
    LocalAPI api(std::move(options));
    api.start(nullptr, nullptr);
    while (api.port() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (auto _ : state)
        bench::runWrk(state, "-t2 -c8 -d" + std::to_string(kSeconds) + "s -H 'Authorization: Bearer " + api.token() +
                                 "' http://127.0.0.1:" + std::to_string(api.port()) + "/v1/ping");
}

void BM_PingThroughMainThread(benchmark::State& state) {
    serve(state, [](std::string method, std::string path, APIRoutes::Query query, Json body, APIRoutes::Done done) {
        mainThreadDispatcher().dispatch(std::move(method), std::move(path), std::move(query), std::move(body),
                                        std::move(done));
    });
}
BENCHMARK(BM_PingThroughMainThread)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PingAnsweredOnServerThread(benchmark::State& state) {
    serve(state, [](std::string, std::string, APIRoutes::Query, Json, APIRoutes::Done done) {
        done(200, {{"app", "Quavel"}});
    });
}
BENCHMARK(BM_PingAnsweredOnServerThread)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
