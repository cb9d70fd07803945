// The local control API serving the app's own routes over a real Library and
// Player, measured from outside on loopback:
// - GET /v1/search over a 50,000-track library, by wrk with 8 connections:
//   requests per second and p50/p99 latency for a few kinds of query;
// - POST /v1/play until its reply, timed by curl: the reply waits for the
//   real engine to start playing on an ALSA `null` PCM (a hinted device in the
//   benchmark's own HOME), so it shows the dispatcher's 0.3 s status steps on
//   top of the engine's start. The engine's start alone is measured beside it.
// The library is shown in the library's remote mode, which publishes a track
// list as it is, without a scan; the index and routes are the same as for a
// scanned library.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "API/LocalAPI.h"
#include "Library/Library.h"
#include "Player/Player.h"
#include "Platform/DeviceEvents.h"
#include "Platform/Settings.h"
#include "BenchMain.h"
#include "bench_process.h"
#include "support/AlsaCaptureDevices.h"
#include "support/RealPlayerStores.h"
#include "support/TestEnvironment.h"
#include "synthetic_library.h"
#include "wrk_run.h"

using namespace quavel;

namespace {

constexpr int kTracks = 50000;
constexpr int kPlayable = 4;       // real FLAC files after the synthetic tracks
constexpr int kWrkSeconds = 5;
constexpr int kPlayRounds = 12;
const std::string kDevice = "quavelbench";

std::string root() {
    static const std::string dir = test::makeTempDir("routes");
    return dir;
}

using test::NoDeviceEvents;

// Eight-second stereo CD-quality FLAC files made by sox.
std::vector<Track> playableTracks() {
    std::vector<Track> out;
    for (int i = 0; i < kPlayable; ++i) {
        Track t;
        t.id = kTracks + 1 + i;
        t.path = root() + "/music/" + std::to_string(i + 1) + ".flac";
        if (bench::runForCpu({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", t.path, "synth", "8", "sine",
                              std::to_string(220 * (i + 1)), "vol", "0.3"}) < 0)
            return {};
        t.title = "Tono " + std::to_string(i + 1);
        t.artist = t.albumArtist = "Banco";
        t.album = "Tonos";
        t.trackNo = i + 1;
        t.duration = 8;
        t.codec = "FLAC";
        t.lossless = true;
        t.sampleRate = 44100;
        t.bitDepth = 16;
        t.channels = 2;
        out.push_back(t);
    }
    return out;
}

// The app's objects, made once: a library of 50,000 synthetic tracks plus
// the playable ones, a player on the null device, and the API serving both.
struct App {
    std::unique_ptr<Library> library;
    std::unique_ptr<Player> player;
    std::unique_ptr<LocalAPI> api;
    std::string error;

    App() {
        std::vector<Track> tracks = bench::syntheticLibrary(kTracks, [](int, Track&) {});
        const std::vector<Track> playable = playableTracks();
        if (playable.empty()) {
            error = "sox could not make the tracks";
            return;
        }
        tracks.insert(tracks.end(), playable.begin(), playable.end());
        library = std::make_unique<Library>();
        library->useRemote("Banco");
        library->applyRemote(std::move(tracks));

        Settings::shared().set("deviceUID", kDevice);
        PlayerParts parts;
        parts.deviceEvents = std::make_unique<NoDeviceEvents>();
        player = std::make_unique<Player>(std::move(parts));
        if (!test::devicesListed(*player) || !player->currentDevice()) error = "the ALSA device " + kDevice + " is not listed";

        LocalAPI::Options options;
        options.firstPort = 47920;
        options.infoPath = root() + "/api.json";
        options.log = [](const std::string&) {};
        api = std::make_unique<LocalAPI>(std::move(options));
        api->start(player.get(), library.get());
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (api->port() == 0 && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (api->port() == 0) error = "the API did not start";
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(api->port()) + path;
    }
};

App* made = nullptr;  // lives until exit, with the event loop
App& app() {
    if (!made) made = new App;
    return *made;
}

const char* const kQueries[] = {
    "amor",             // a common word: thousands of tracks and albums
    "coraz%C3%B3n%20rio",  // two words, one accented as typed, one folded
    "artista%2042",     // an artist's name
    "zzzz",             // nothing matches
};

void BM_SearchWithWrk(benchmark::State& state) {
    App& a = app();
    if (!a.error.empty()) return state.SkipWithError(a.error.c_str());
    const std::string path = std::string("/v1/search?q=") + kQueries[state.range(0)] + "&limit=15";
    state.SetLabel(path);
    for (auto _ : state)
        bench::runWrk(state, "-t2 -c8 -d" + std::to_string(kWrkSeconds) + "s -H 'Authorization: Bearer " +
                                 a.api->token() + "' '" + a.url(path) + "'");
}
BENCHMARK(BM_SearchWithWrk)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);

// Stops playback and waits until the player's status says so.
bool stopped(Player& player) {
    player.stop();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!player.live().status().playing) return true;
    }
    return false;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void BM_PlayUntilReply(benchmark::State& state) {
    App& a = app();
    if (!a.error.empty()) return state.SkipWithError(a.error.c_str());
    std::vector<double> replies;
    for (auto _ : state) {
        for (int round = 0; round < kPlayRounds; ++round) {
            if (!stopped(*a.player)) return state.SkipWithError("playback did not stop");
            const std::string body = "{\"track_ids\":[" + std::to_string(kTracks + 1 + round % kPlayable) + "]}";
            const std::string out = bench::runServing(
                "curl -sS -o /dev/null -w '%{http_code} %{time_total}' -H 'Authorization: Bearer " + a.api->token() +
                "' --data-binary '" + body + "' '" + a.url("/v1/play") + "' 2>&1");
            std::smatch m;
            if (!std::regex_search(out, m, std::regex(R"(^200 ([\d.]+))")))
                return state.SkipWithError(("curl: " + out).c_str());
            replies.push_back(std::stod(m[1]) * 1000);
            if (!a.player->live().status().playing) return state.SkipWithError("the reply came before playback");
        }
    }
    state.counters["reply_p50_ms"] = percentile(replies, 0.5);
    state.counters["reply_max_ms"] = percentile(replies, 1);
    state.counters["reply_min_ms"] = percentile(replies, 0);
}
BENCHMARK(BM_PlayUntilReply)->Iterations(1)->Unit(benchmark::kSecond);

// What the reply waits for: from Player::play until the engine reports playing.
void BM_EngineStart(benchmark::State& state) {
    App& a = app();
    if (!a.error.empty()) return state.SkipWithError(a.error.c_str());
    const std::vector<Track> tracks(a.library->tracks().end() - kPlayable, a.library->tracks().end());
    std::vector<double> starts;
    for (auto _ : state) {
        for (int round = 0; round < kPlayRounds; ++round) {
            if (!stopped(*a.player)) return state.SkipWithError("playback did not stop");
            const auto begun = std::chrono::steady_clock::now();
            a.player->play({tracks[size_t(round % kPlayable)]}, 0);
            while (!a.player->core().status().playing) {
                if (std::chrono::steady_clock::now() - begun > std::chrono::seconds(5))
                    return state.SkipWithError("the engine did not start");
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            starts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
        }
    }
    stopped(*a.player);
    state.counters["start_p50_ms"] = percentile(starts, 0.5);
    state.counters["start_max_ms"] = percentile(starts, 1);
}
BENCHMARK(BM_EngineStart)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// An ALSA configuration in the isolated HOME that offers one hinted `null` device.
const bool hooked = bench::hook({
    .setUp = [] {
        std::filesystem::create_directories(root() + "/music");
        test::writeNullDevice(kDevice);
    },
    .report = [] {
        if (made && made->player) made->player->shutdown();
    },
});
