// Holes in the music while the machine works: Quavel plays a queue of
// one-minute tracks through a private PulseAudio server whose sink is a pipe
// sink on the system's clock (read by a process of its own), beside a
// parallel build of the program in a build folder of its own (ccache off,
// built again each time it ends), while aplay plays the same file with a
// 0.32 s buffer through a second server of the same kind. The files' samples
// name their own frame (left: its low 16 bits; right: 0x4000 plus its high
// bits). QUAVEL_BENCH_MINUTES sets the length (30 by default),
// QUAVEL_BENCH_BUILD_JOBS the build's parallel jobs (8 by default: set it so
// that the load is what is to be measured, given what else runs). Each hole
// of the program's is printed: when, how long, and the frames either side.
// Counters:
//  - quavel_holes, aplay_holes: stretches of silence of 5 ms or more within
//    the music; *_longest_ms, the longest of any length.
//  - volume_most_ms, volume_mean_ms: from a volume change (100 → 50 % and
//    back a second later, five times spread over the run) to the moment its
//    first changed frame is heard.
//  - ahead_ms, behind_ms: the position shown against the frame heard at that
//    moment, over 4 s after each change back.
//  - builds: builds finished; load: the mean one-minute load average.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "bench_process.h"
#include "named_frames.h"
#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;
using Recording = test::PipeSinkRecording;
using namespace quavel::bench;

namespace {

constexpr int kRate = kNamedRate;
constexpr size_t kHoleFrames = kRate * 5 / 1000;  // 5 ms
constexpr double kTrackSeconds = 60;

struct Server {
    std::string dir;
    Recording recorder;
    test::PrivatePulse pulse;
    explicit Server(const std::string& name)
        : dir(test::makeTempDir(name)), recorder(dir), pulse({recorder.sinkCommand("out")}) {
        recorder.start();
    }
};

// The music at any volume: its right channel is never 0, the silence a
// sink plays for a stream that ran dry is.
bool sounds(int16_t, int16_t right) { return right != 0; }

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double load() {
    double avg[1] = {0};
    return getloadavg(avg, 1) == 1 ? avg[0] : -1;
}

int jobs() {
    const char* n = std::getenv("QUAVEL_BENCH_BUILD_JOBS");
    return n ? std::max(1, std::atoi(n)) : 8;
}

// The build beside: the program's source configured into a folder of its
// own and built with every core, ccache off, again each time it ends; in a
// session of its own, so that it ends whole.
class Build {
public:
    explicit Build(const std::string& dir) : dir_(dir) {
        const std::string build = dir + "/build";
        const std::string script = "export CCACHE_DISABLE=1 QUAVEL_BUILD_DIR='" + build + "'; bash '" +
                                   std::string(QUAVEL_SOURCE_DIR) + "/scripts/configure' >/dev/null 2>&1 || exit 1; " +
                                   "while :; do cmake --build '" + build + "' -j " + std::to_string(jobs()) + " >/dev/null 2>&1 && echo >> '" +
                                   dir + "/builds'; cmake --build '" + build + "' --target clean >/dev/null 2>&1; done";
        pid_ = bench::spawnQuiet({"setsid", "sh", "-c", script}, true);
    }
    ~Build() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        if (!waitUntil([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10)) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    int finished() const { return int(test::readFile(dir_ + "/builds").size()); }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// aplay playing `path` again and again to the ALSA device `device` until
// stopped; the holes counted within each play, not between two.
class Aplay {
public:
    Aplay(Server& server, std::string device, std::string path)
        : server_(server), device_(std::move(device)), path_(std::move(path)), thread_([this] { run(); }) {}
    ~Aplay() { finish(); }
    // Ends the plays (the one under way too).
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // After finish().
    const std::vector<size_t>& holes() const { return holes_; }

private:
    void run() {
        while (!stop_) {
            const size_t from = server_.recorder.size();
            pid_t pid = bench::spawnQuiet({"aplay", "-q", "-D", device_, "--buffer-time=320000", path_}, true);
            if (pid < 0) return;
            while (::waitpid(pid, nullptr, WNOHANG) != pid) {
                if (stop_) {
                    bench::endProcess(pid);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // what it played is in
            test::HoleCounter counter(sounds);
            counter.feed(server_.recorder.since(from));
            holes_.insert(holes_.end(), counter.found().begin(), counter.found().end());
        }
    }

    Server& server_;
    std::string device_, path_;
    std::atomic<bool> stop_{false};
    std::vector<size_t> holes_;
    std::thread thread_;
};

struct Figures {
    double volumeMost = 0, volumeSum = 0;
    int volumeChanges = 0;
    double ahead = -1e9, behind = -1e9;
    int samples = 0;
};

// A volume change, and when its first changed frame is heard.
void changeVolume(Server& s, PlaybackCore& core, float volume, Figures& f) {
    const Steady::time_point called = Steady::now();
    core.setVolume(volume, false);
    const auto at = heardIndex(s.recorder, called);
    if (!at) return;
    std::optional<size_t> changed;
    waitUntil(
        [&] {
            const std::string r = s.recorder.since(*at * Recording::kFrameBytes);
            if (r.empty()) return false;
            const int16_t was = frameAt(r, 0).right;
            for (size_t j = 0; j < framesIn(r) && !changed; ++j)
                if (std::abs(frameAt(r, j).right - was) > 2 && frameAt(r, j).right != 0) changed = *at + j;
            return changed.has_value();
        },
        10);
    if (!changed) return;
    const double heard = ms(heardMoment(s.recorder, *changed) - called);
    f.volumeMost = std::max(f.volumeMost, heard);
    f.volumeSum += heard;
    ++f.volumeChanges;
}

// The position shown against the frame heard, over `seconds`.
void comparePosition(Server& s, PlaybackCore& core, double seconds, Figures& f) {
    struct Sample {
        Steady::time_point before, after;
        double position;
    };
    std::vector<Sample> samples;
    const auto end = Steady::now() + std::chrono::duration<double>(seconds);
    while (Steady::now() < end) {
        Sample sample;
        sample.before = Steady::now();
        sample.position = core.status().position;
        sample.after = Steady::now();
        samples.push_back(sample);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // what was heard meanwhile is in
    const auto first = heardIndex(s.recorder, samples.front().before);
    if (!first) return;
    const std::string r = s.recorder.since(*first * Recording::kFrameBytes);
    for (const Sample& sample : samples) {
        const auto from = heardIndex(s.recorder, sample.before), to = heardIndex(s.recorder, sample.after);
        if (!from || !to || *to - *first >= framesIn(r)) continue;
        const Frame a = frameAt(r, *from - *first), b = frameAt(r, *to - *first);
        if (!named(a) || !named(b)) continue;
        const double ahead = 1000.0 * (sample.position - double(frameNumber(b)) / kRate);
        const double behind = 1000.0 * (double(frameNumber(a)) / kRate - sample.position);
        if (std::abs(ahead) > 1000 || std::abs(behind) > 1000) continue;  // a track's change between
        f.ahead = std::max(f.ahead, ahead);
        f.behind = std::max(f.behind, behind);
        ++f.samples;
    }
}

int minutes() {
    const char* n = std::getenv("QUAVEL_BENCH_MINUTES");
    return n ? std::max(1, std::atoi(n)) : 30;
}

void BM_HolesBesideABuild(benchmark::State& state) {
    Server ours("ours"), theirs("theirs");
    if (!ours.pulse.ready() || !theirs.pulse.ready()) {
        state.SkipWithError((ours.pulse.why() + theirs.pulse.why()).c_str());
        return;
    }
    test::writePulseDefault(ours.pulse.server(), "out");
    test::writePulseDevice("theirs", theirs.pulse.server(), "out");
    const std::string track = namedWav(ours.dir + "/track.wav", kTrackSeconds);
    const double length = minutes() * 60.0;
    Figures f;
    std::vector<size_t> quavelHoles, aplayHoles;
    double loadSum = 0;
    int loads = 0, builds = 0;
    for (auto _ : state) {
        Build build(test::makeTempDir("build"));
        if (!build.started()) {
            state.SkipWithError("the build beside did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(20));  // the build under way
        CoreConfig cfg;
        for (const auto& d : DeviceLayer::outputDevices())
            if (d.uid == "default") cfg.device = d;
        cfg.autoRate = true;  // the sink's own rate: its frames are the file's
        PlaybackCore core;
        core.setConfig(cfg);
        std::vector<Track> queue;
        for (int i = 0; i < int(length / kTrackSeconds) + 2; ++i) {
            Track t;
            t.id = i + 1;
            t.path = t.title = track;
            queue.push_back(t);
        }
        core.setQueue(queue);
        const size_t from = ours.recorder.size();
        Aplay aplay(theirs, "theirs", track);
        core.send(CoreCommand::play(0, 0));
        const Steady::time_point begun = Steady::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(Steady::now() - begun).count(); };
        test::HoleCounter counter(sounds);
        size_t fed = from;
        auto feed = [&] {
            const std::string r = ours.recorder.since(fed);
            const size_t whole = r.size() / Recording::kFrameBytes * Recording::kFrameBytes;
            counter.feed(r.substr(0, whole));
            fed += whole;
        };
        for (int k = 1; k <= 5; ++k) {
            while (elapsed() < length * k / 6) {
                std::this_thread::sleep_for(std::chrono::seconds(5));
                loadSum += load();
                ++loads;
                feed();
            }
            changeVolume(ours, core, 0.5f, f);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            changeVolume(ours, core, 1.0f, f);
            comparePosition(ours, core, 4, f);  // at full volume, where the frames name themselves
        }
        while (elapsed() < length) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            loadSum += load();
            ++loads;
            feed();
        }
        core.send(CoreCommand::stop());
        aplay.finish();
        feed();
        quavelHoles = counter.found();
        const std::string heard = ours.recorder.since(from);
        for (size_t i = 0; i < quavelHoles.size(); ++i) {
            if (quavelHoles[i] < kHoleFrames) continue;
            const size_t at = counter.starts()[i];
            const Frame before = frameAt(heard, at - 1), after = frameAt(heard, at + quavelHoles[i]);
            std::fprintf(stderr, "hole at %.1f s: %.1f ms, frame %lld then %lld (%+.1f ms of music)\n", double(at) / kRate,
                         1000.0 * double(quavelHoles[i]) / kRate, (long long)frameNumber(before),
                         (long long)frameNumber(after),
                         1000.0 * double(frameNumber(after) - frameNumber(before) - 1) / kRate);
        }
        aplayHoles = aplay.holes();
        builds = build.finished();
    }
    auto count = [](const std::vector<size_t>& holes) {
        return double(std::count_if(holes.begin(), holes.end(), [](size_t h) { return h >= kHoleFrames; }));
    };
    auto longest = [](const std::vector<size_t>& holes) {
        return holes.empty() ? 0.0 : 1000.0 * double(*std::max_element(holes.begin(), holes.end())) / kRate;
    };
    state.counters["minutes"] = minutes();
    state.counters["quavel_holes"] = count(quavelHoles);
    state.counters["quavel_longest_ms"] = longest(quavelHoles);
    state.counters["aplay_holes"] = count(aplayHoles);
    state.counters["aplay_longest_ms"] = longest(aplayHoles);
    state.counters["volume_most_ms"] = f.volumeMost;
    state.counters["volume_mean_ms"] = f.volumeChanges ? f.volumeSum / f.volumeChanges : 0;
    state.counters["volume_changes"] = f.volumeChanges;
    state.counters["ahead_ms"] = f.ahead;
    state.counters["behind_ms"] = f.behind;
    state.counters["position_samples"] = f.samples;
    state.counters["builds"] = builds;
    state.counters["load"] = loads ? loadSum / loads : 0;
}

}  // namespace

BENCHMARK(BM_HolesBesideABuild)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
