// GET /v1/playlists with a 200,000-entry playlist over a 50,000-track
// library, served over loopback by the local API: the main thread's longest
// stall while a client asks for it again and again, and the reply time. The
// same routes run twice: with the reply shaped on the main thread (as it was)
// and off it from snapshots (as the app does).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "API/APIDispatcher.h"
#include "API/LocalAPI.h"
#include "API/RouteTable.h"
#include "Library/Library.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "Stores/PlaylistStore.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"
#include "synthetic_library.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kTracks = 50000;
// The reply that run() looks for depends on this number: one entry in fifty points outside the
// library, and 200,000 / 50 gives the 4000 missing. Change either and the expected text has to
// change too.
constexpr int kEntries = 200000;
constexpr int kRequests = 20;

// Made on the first call rather than at static initialisation, so the folder is created after main
// has isolated the environment.
std::string root() {
    static const std::string dir = test::makeTempDir("playlists");
    return dir;
}

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One request on a fresh connection, read until the server closes it.
std::string fetch(uint16_t port, const std::string& request) {
    const int fd = test::connectLoopback(port);
    std::string reply;
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send instead of a signal
    // that would end the process. A failure here gives an empty or short string, not an error;
    // run() judges replies by their content.
    if (fd >= 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char chunk[65536];
        ssize_t n;
        while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) reply.append(chunk, size_t(n));
    }
    if (fd >= 0) ::close(fd);
    return reply;
}

struct World {
    std::unique_ptr<Library> library;
    alignas(16) char playerStorage[16] = {};  // the playlist route never touches the player
    SerialQueue shaping{"Quavel.apiShape"};

    World() {
        std::vector<Track> tracks = bench::syntheticLibrary(kTracks, [](int, Track&) {});
        std::vector<std::string> paths;
        paths.reserve(kEntries);
        // Entries 49, 99 and so on get a path under /gone; the rest walk the library and start
        // over at entry 50,000, so a track that is used appears four times. The paths are copied
        // here because the tracks are moved into the library below.
        for (int i = 0; i < kEntries; ++i)
            paths.push_back(i % 50 == 49 ? "/gone/" + std::to_string(i) + ".flac" : tracks[size_t(i) % tracks.size()].path);
        library = std::make_unique<Library>();
        library->useRemote("Banco");
        library->applyRemote(std::move(tracks));
        PlaylistStore::shared().create("Todo", std::move(paths));
        PlaylistStore::shared().create("Corta", {});
        PlaylistStore::shared().flush();
    }

    APIDispatcher::Hooks hooks(bool offMain) {
        APIDispatcher::Hooks h{
            [this] { return std::pair(reinterpret_cast<Player*>(playerStorage), library.get()); },
            []() -> std::optional<CoreStatus> { return std::nullopt; },
            [] { return Json::object(); },
            [](std::function<void()> fn) { MainLoop::post(std::move(fn)); },
            [](double s, std::function<void()> fn) { MainLoop::after(s, std::move(fn)); },
        };
        // The one hook that differs between the two runs. Left unset, the reply is shaped on the
        // main thread.
        if (offMain) h.offMain = [this](std::function<void()> fn) { shaping.async(std::move(fn)); };
        return h;
    }
};

World& world() {
    // Never deleted: both benchmarks share it, and the hooks hold its address.
    static World* w = new World;
    return *w;
}

void run(benchmark::State& state, bool offMain) {
    World& w = world();
    // The API's dispatch callback refers to this object, so it must outlive the API. Locals are
    // destroyed in reverse order, which is why it is declared first.
    APIDispatcher dispatcher(RouteTable::standard(), w.hooks(offMain));
    LocalAPI::Options options;
    options.firstPort = uint16_t(47940 + (offMain ? 1 : 0));
    options.infoPath = root() + "/api" + std::to_string(offMain) + ".json";
    options.log = [](const std::string&) {};
    options.dispatch = [&dispatcher](std::string m, std::string p, APIRoutes::Query q, Json b, APIRoutes::Done d) {
        dispatcher.dispatch(std::move(m), std::move(p), std::move(q), std::move(b), std::move(d));
    };
    LocalAPI api(std::move(options));
    api.start(nullptr, nullptr);
    while (api.port() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::string request = "GET /v1/playlists HTTP/1.1\r\nAuthorization: Bearer " + api.token() + "\r\n\r\n";

    for (auto _ : state) {
        std::atomic<bool> finished{false};
        // The client needs a thread of its own: replies depend on the main thread's event loop, so
        // a fetch made there would wait for itself.
        auto client = std::async(std::launch::async, [&] {
            std::vector<double> times;
            for (int i = 0; i < kRequests; ++i) {
                const auto t0 = Steady::now();
                const std::string reply = fetch(api.port(), request);
                times.push_back(ms(Steady::now() - t0));
                // A wrong reply adds a -1 beside its time, a value no measured time can have; a
                // single one fails the run below.
                if (reply.find("\"missing\": 4000") == std::string::npos) times.push_back(-1);
            }
            finished = true;
            return times;
        });
        double stall = 0;
        while (!finished) {
            const auto t0 = Steady::now();
            // Without a wait flag this returns at once when nothing is pending, so idle time does
            // not count as a stall. Events pending together are handled in one call and count as
            // one stall.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            stall = std::max(stall, ms(Steady::now() - t0));
        }
        std::vector<double> times = client.get();
        if (std::count(times.begin(), times.end(), -1.0)) state.SkipWithError("a reply was wrong");
        std::sort(times.begin(), times.end());
        state.counters["main_stall_max_ms"] = stall;
        // With 20 sorted times this is index 10, the eleventh shortest.
        state.counters["reply_p50_ms"] = times[times.size() / 2];
    }
}

void BM_PlaylistsShapedOnTheMainThread(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_PlaylistsShapedOnTheMainThread)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlaylistsShapedOffTheMainThread(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_PlaylistsShapedOffTheMainThread)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
