// Decode speed in times real time (audio seconds per CPU second, one core),
// beside FFmpeg's own command-line decoder (`ffmpeg -threads 1 -i F -f null -`)
// and `flac -d` on the same 60-second files in the same run; and DSD-to-PCM
// conversion and DoP packing per DSD rate. Fixtures are made at start-up with
// sox, flac and ffmpeg in a temporary folder.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Engine/DecoderFactory.h"
#include "bench_process.h"
#include "RealTime/dop.h"
#include "RealTime/dsd.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

using quavel::bench::runForCpu;

namespace {

// Shared by the synthesis and the speed sums in BM_Peer and report(), which take this length as
// given instead of measuring the files.
constexpr int kSeconds = 60;
std::string gDir;

// Counts the calling thread only, so work a decoder handed to another thread would not show. The
// peers are measured by runForCpu, which covers their whole process.
double threadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The label is also the key into gFigures, so it must be unique; isFlac decides whether `flac -d`
// is run on the file too.
struct Fixture {
    std::string label;
    std::string path;
    bool isFlac = false;
};

std::vector<Fixture> makeFixtures() {
    gDir = quavel::test::makeTempDir("decode");
    // Each channel gets its own sine sweep, then the second synth mixes pink noise into both.
    auto sox = [](const std::string& out, int rate, int bits) {
        // Music-like material: tones plus noise well below them.
        runForCpu({"sox", "-D", "-r", std::to_string(rate), "-c", "2", "-n", "-b", std::to_string(bits), out,
                   "synth", std::to_string(kSeconds), "sine", "220-3520", "sine", "330-5000", "synth", "pinknoise",
                   "mix", "vol", "0.5"});
    };
    auto ff = [](const std::string& in, const std::string& out, std::vector<std::string> codec) {
        std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", in};
        // ffmpeg applies options to the file that follows them, so the codec options must stand
        // between the input and the output name.
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(out);
        runForCpu(args);
    };
    std::vector<Fixture> out;
    // The WAV files are only sources for the encoders and are not decoded in the benchmarks; the
    // lossy files and ALAC all come from the CD-rate one.
    const std::string cd = gDir + "/cd.wav", hr96 = gDir + "/hr96.wav", hr192 = gDir + "/hr192.wav";
    sox(cd, 44100, 16);
    sox(hr96, 96000, 24);
    sox(hr192, 192000, 24);
    for (const auto& [label, wav] : {std::pair<std::string, std::string>{"FLAC 16/44.1", cd}, {"FLAC 24/96", hr96},
                                     {"FLAC 24/192", hr192}}) {
        const std::string flac = wav + ".flac";
        runForCpu({"flac", "-s", "-f", "-o", flac, wav});
        out.push_back({label, flac, true});
    }
    ff(cd, gDir + "/alac.m4a", {"-c:a", "alac"});
    out.push_back({"ALAC 16/44.1", gDir + "/alac.m4a"});
    ff(cd, gDir + "/a.mp3", {"-c:a", "libmp3lame", "-b:a", "320k"});
    out.push_back({"MP3 320k", gDir + "/a.mp3"});
    ff(cd, gDir + "/aac.m4a", {"-c:a", "aac", "-b:a", "256k"});
    out.push_back({"AAC 256k", gDir + "/aac.m4a"});
    ff(cd, gDir + "/v.ogg", {"-c:a", "libvorbis", "-q:a", "6"});
    out.push_back({"Vorbis q6", gDir + "/v.ogg"});
    return out;
}

struct Figures {
    double ours = 0, ffmpeg = 0, flac = 0;  // CPU seconds for one whole decode
};
// BM_Quavel and BM_Peer each fill their own field, and report() joins them by label. The library
// may call a benchmark several times with growing iteration counts; the last call's average stays.
std::map<std::string, Figures> gFigures;

void BM_Quavel(benchmark::State& state, Fixture f) {
    double cpu = 0, audio = 0;
    std::vector<float> buf;
    for (auto _ : state) {
        const double t0 = threadCpu();
        // Opened anew in each iteration and inside the timed span, so opening costs count here as
        // process start-up does for the peers.
        auto d = quavel::DecoderFactory::open(f.path, quavel::DSDOutputMode::pcm88, 0, [](double) { return false; });
        // read() is asked for frames but the buffer holds samples: 4096 stereo frames need 8192
        // floats.
        buf.resize(4096 * size_t(d->channels()));
        int64_t frames = 0;
        while (const int64_t n = d->read(buf.data(), 4096)) frames += n;
        const double spent = threadCpu() - t0;
        state.SetIterationTime(spent);
        cpu += spent;
        // Uses the frames really delivered: 2,646,000 frames at 44,100 Hz add 60 s.
        audio += double(frames) / d->outputRate();
    }
    state.counters["xRealTime"] = audio / cpu;
    gFigures[f.label].ours = cpu / double(state.iterations());
}

void BM_Peer(benchmark::State& state, Fixture f, bool flac) {
    double cpu = 0;
    for (auto _ : state) {
        // Both peers discard their output: flac writes to a stdout that spawnQuiet has put on
        // /dev/null, and ffmpeg uses its null muxer.
        const double spent = flac ? runForCpu({"flac", "-d", "-s", "-c", f.path})
                                  : runForCpu({"ffmpeg", "-nostdin", "-threads", "1", "-v", "error", "-i", f.path,
                                               "-f", "null", "-"});
        // Returning here leaves the figure unwritten, so a failed peer cannot enter the table as a
        // negative time.
        if (spent < 0) {
            state.SkipWithError("peer failed");
            return;
        }
        state.SetIterationTime(spent);
        cpu += spent;
    }
    state.counters["xRealTime"] = kSeconds * double(state.iterations()) / cpu;
    (flac ? gFigures[f.label].flac : gFigures[f.label].ffmpeg) = cpu / double(state.iterations());
}

// One second of stereo DSD at each rate, converted to PCM or packed as DoP.
void BM_DsdToPcm(benchmark::State& state) {
    const int dsdRate = int(state.range(0)), pcmRate = int(state.range(1));
    // DSD has one bit per sample, so one second of one channel at 2,822,400 Hz is 352,800 bytes.
    const size_t bytes = size_t(dsdRate / 8);
    std::vector<uint8_t> in(bytes);
    std::mt19937 rng(1);
    for (auto& b : in) b = uint8_t(rng());
    // One converter per channel, kept across iterations, so the two channels do not share filter
    // state.
    quavel_dsd* conv[2] = {quavel_dsd_create(dsdRate, pcmRate, 1, 1.0f), quavel_dsd_create(dsdRate, pcmRate, 1, 1.0f)};
    // At 2,822,400 to 88,200 Hz the ratio is 32, giving 88,200 frames plus one spare, times two
    // channels: 176,402 floats.
    std::vector<float> out((bytes * 8 / size_t(dsdRate / pcmRate) + 1) * 2);
    for (auto _ : state)
        for (int c = 0; c < 2; ++c) benchmark::DoNotOptimize(quavel_dsd_process(conv[c], in.data(), int(bytes), out.data() + c, 2));
    // An iteration handles one second of audio, so iterations per second are the multiple of real
    // time.
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["taps"] = quavel_dsd_taps(conv[0]);
    quavel_dsd_destroy(conv[0]);
    quavel_dsd_destroy(conv[1]);
}
BENCHMARK(BM_DsdToPcm)
    ->ArgsProduct({{2822400, 5644800, 11289600, 22579200}, {88200, 176400}})
    ->Unit(benchmark::kMillisecond);

void BM_DoPPack(benchmark::State& state) {
    const int dsdRate = int(state.range(0));
    const size_t bytes = size_t(dsdRate / 8);
    std::vector<uint8_t> left(bytes, 0x69), right(bytes, 0x96);
    const uint8_t* chans[] = {left.data(), right.data()};
    // A DoP frame carries two DSD bytes per channel, so two channels of `bytes` each need bytes /
    // 2 frames of two floats, which is `bytes` again.
    std::vector<float> out(bytes);
    // Kept outside the loop and passed by address, so that its value carries over from one block
    // to the next.
    uint8_t marker = 0x05;
    for (auto _ : state) benchmark::DoNotOptimize(quavel_dop_pack(chans, 2, int(bytes), 1, &marker, out.data()));
    state.counters["xRealTime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DoPPack)->Arg(2822400)->Arg(11289600)->Unit(benchmark::kMillisecond);

std::vector<Fixture> gFixtures;

// Registration waits until the fixtures exist, because names and arguments come from them. With
// manual time, MinTime(2) asks for two seconds of reported CPU time, not wall time.
void setUp() {
    gFixtures = makeFixtures();
    for (const Fixture& f : gFixtures) {
        benchmark::RegisterBenchmark(("Quavel/" + f.label).c_str(), BM_Quavel, f)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
        benchmark::RegisterBenchmark(("ffmpeg/" + f.label).c_str(), BM_Peer, f, false)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
        if (f.isFlac)
            benchmark::RegisterBenchmark(("flac -d/" + f.label).c_str(), BM_Peer, f, true)
                ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
    }
}

void report() {
    std::printf("\n%-14s %12s %12s %12s %16s\n", "file (60 s)", "quavel x RT", "ffmpeg x RT", "flac -d x RT",
                "CPU vs ffmpeg");
    for (const Fixture& f : gFixtures) {
        const auto it = gFigures.find(f.label);
        // Leaves out files without a figure of ours, as when a filter skipped them, and keeps the
        // ratio below meaningful.
        if (it == gFigures.end() || it->second.ours <= 0) continue;
        const Figures& g = it->second;
        auto rt = [](double cpu) { return cpu > 0 ? kSeconds / cpu : 0.0; };
        // The last column is below 1 when ours needs less CPU: 0.08 s against 0.10 s prints 0.80x.
        // A missing flac figure prints as a dash.
        std::printf("%-14s %12.0f %12.0f %12s %15.2fx\n", f.label.c_str(), rt(g.ours), rt(g.ffmpeg),
                    g.flac > 0 ? std::to_string(int(rt(g.flac))).c_str() : "-", g.ffmpeg > 0 ? g.ours / g.ffmpeg : 0.0);
    }
}

// The constant exists for its initialiser, which hands both functions to the shared benchmark main
// during static initialisation.
const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
