// Playback CPU per audio-minute of the same 24/96 FLAC album (peer_tree.h)
// through the playback engine and through MPD, both paced in real time to a
// null device: ALSA's `null` PCM for the engine (it paces the output itself),
// MPD's null output with its timer. The album's first two tracks by default
// ($QUAVEL_BENCH_TRACKS, 1 to 5). Target: at most 1.0x MPD's CPU.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "bench_process.h"
#include "mpd_peer.h"
#include "peer_tree.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"
#include "support/AlsaCaptureDevices.h"

namespace fs = std::filesystem;
using namespace quavel;
using quavel::bench::MpdPeer;
using quavel::bench::peerTree;
using quavel::bench::processCpu;

namespace {

// Holds the working directory of the MPD run.
std::string gDir;
int gTracks = 2;
// Written by the two benchmarks and read by report; a CPU figure still at 0 means that side did
// not finish. The Rss values are peaks in MiB.
double gOurs = 0, gPeer = 0, gOursRss = 0, gPeerRss = 0, gAudioMinutes = 0;

// The engine runs inside this process, so its figure includes the benchmark program's own memory.
double residentMiB() { return bench::residentMiBOf(::getpid()); }

void BM_QuavelPlaysAlbum(benchmark::State& state) {
    CoreConfig cfg;
    // Looks for the device that setUp wrote under the same name.
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == "quavelnull") cfg.device = d;
    if (!cfg.device) {
        state.SkipWithError("the null device is not listed");
        return;
    }
    cfg.exclusive = true;
    // Built outside the timed loop; ids start at 1 and the paths follow the order of the tree's
    // files.
    std::vector<Track> queue;
    for (int i = 0; i < gTracks; ++i) {
        Track t;
        t.id = i + 1;
        t.path = peerTree().hiresFiles[size_t(i)];
        t.title = "bench";
        queue.push_back(t);
    }
    for (auto _ : state) {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setQueue(queue);
        // Taken after the configuration and the queue are set, so only playback counts.
        const double c0 = processCpu();
        core.send(CoreCommand::play(0, 0));
        // The play command may not have taken effect at the first poll. Without this flag that
        // poll would look like the end of the album and give a CPU figure near zero.
        bool started = false;
        for (;;) {
            const auto s = core.status();
            if (s.playing) {
                started = true;
                gOursRss = std::max(gOursRss, residentMiB());
            }
            if (started && !s.playing) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // Read before shutdown, which keeps the teardown out of the figure.
        gOurs = processCpu() - c0;
        core.shutdown();
        state.counters["cpu_s"] = gOurs;
    }
}
BENCHMARK(BM_QuavelPlaysAlbum)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_MpdPlaysAlbum(benchmark::State& state) {
    for (auto _ : state) {
        const std::string dir = gDir + "/mpd";
        fs::create_directories(dir);
        // With sync "yes" the null output waits as a real device would; otherwise MPD would decode
        // as fast as it can and the two runs would not compare.
        MpdPeer mpd(dir, peerTree().hires,
                    "audio_output {\n  type \"null\"\n  name \"null\"\n  sync \"yes\"\n}\n");
        if (!mpd.start()) {
            state.SkipWithError("mpd did not start");
            return;
        }
        // Waits until all five songs are listed and no update runs, so that the adds find their
        // files and the scan's CPU falls before c0.
        while (MpdPeer::field(mpd.command("stats"), "songs") != "5" ||
               mpd.command("status").find("updating_db:") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Only the file name is sent, as add takes paths relative to the music directory.
        for (int i = 0; i < gTracks; ++i)
            mpd.command("add \"" + fs::path(peerTree().hiresFiles[size_t(i)]).filename().string() + "\"");
        const double c0 = mpd.cpu();
        mpd.command("play 0");
        // MPD leaves the "play" state at the end of the queue. The poll interval matches the
        // engine's run, so both ends are noticed equally late.
        while (MpdPeer::field(mpd.command("status"), "state") == "play") {
            gPeerRss = std::max(gPeerRss, mpd.residentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        gPeer = mpd.cpu() - c0;
        state.counters["cpu_s"] = gPeer;
        mpd.stop();
    }
}
BENCHMARK(BM_MpdPlaysAlbum)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);


void setUp() {
    // Text that is not a number becomes 0 and is clamped to 1; 8 becomes 5. Unset, the default of
    // 2 stays.
    if (const char* n = std::getenv("QUAVEL_BENCH_TRACKS")) gTracks = std::clamp(std::atoi(n), 1, 5);
    gDir = quavel::test::makeTempDir("peerplay");
    test::writeNullDevice("quavelnull");
    peerTree();
    // Reads the files once so that they are in the page cache, and the player measured first does
    // not bear the disk reads alone.
    for (int i = 0; i < gTracks; ++i) bench::runForCpu({"cat", peerTree().hiresFiles[size_t(i)]});
    // Each track counts as 60 s of audio, so 2 tracks make 2 minutes.
    gAudioMinutes = gTracks * 60.0 / 60.0;
}

// Prints only when both sides have a figure, which also avoids dividing by zero. With 2 tracks, 3
// CPU s become 1.5 per audio-minute.
void report() {
    if (gOurs > 0 && gPeer > 0)
        std::printf("\nPlayback of %d min of FLAC 24/96, real time to a null device: CPU s per audio-minute quavel "
                    "%.3f, mpd %.3f: %.2fx (target <= 1.0x); resident MiB quavel engine %.0f, mpd %.0f\n",
                    gTracks, gOurs / gAudioMinutes, gPeer / gAudioMinutes, gOurs / gPeer, gOursRss, gPeerRss);
}

const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
