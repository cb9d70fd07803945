// Requests per second of the local control API on loopback, measured by wrk
// with 8 connections: GET /v1/ping through the main thread's dispatcher (as
// the app serves it), and the same server answering on its own thread, which
// shows what the hop to the main thread costs. Every reply closes its
// connection, so this is also the accept rate.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <sys/wait.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "API/APIDispatcher.h"
#include "API/LocalAPI.h"
#include "API/RouteTable.h"
#include "Platform/MainLoop.h"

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
    const auto dir = std::filesystem::temp_directory_path() / ("quavel-bench-api-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

// wrk's output, run from a thread while the main thread serves its event loop.
std::string runWrk(uint16_t port, const std::string& token) {
    const std::string command = "wrk -t2 -c8 -d" + std::to_string(kSeconds) + "s --latency -H 'Authorization: Bearer " +
                                token + "' http://127.0.0.1:" + std::to_string(port) + "/v1/ping 2>&1";
    auto job = std::async(std::launch::async, [&] {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[4096];
            while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
            ::pclose(pipe);
        }
        return out;
    });
    while (job.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return job.get();
}

double number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : 0;
}

// A latency percentile of wrk's table, which picks its unit per line.
double milliseconds(const std::string& text, const std::string& percent) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(percent + R"(%\s+([\d.]+)(us|ms|s)\b)"))) return 0;
    const double value = std::stod(m[1]);
    return m[2] == "us" ? value / 1000 : m[2] == "s" ? value * 1000 : value;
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
    std::string out;
    for (auto _ : state) out = runWrk(api.port(), api.token());
    state.counters["requests_per_s"] = number(out, R"(Requests/sec:\s+([\d.]+))");
    state.counters["p50_ms"] = milliseconds(out, "50");
    state.counters["p99_ms"] = milliseconds(out, "99");
    state.counters["errors"] = number(out, R"(Non-2xx or 3xx responses:\s+(\d+))") +
                               number(out, R"(Socket errors:.*?read (\d+))");
    if (state.counters["requests_per_s"] == 0) state.SkipWithError(("wrk gave no figure: " + out).c_str());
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(tempFolder());
    return 0;
}
