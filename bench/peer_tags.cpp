// Tag and stream-information reading of 2,000 files per format (FLAC, MP3
// with Xing headers, Ogg Vorbis; peer_tree.h) beside FFmpeg's in-process
// probe (avformat_open_input and avformat_find_stream_info, the metadata
// walked) and mutagen (python3, the loop alone timed). Target: MP3 and Ogg at
// least 3x faster than either.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Library/MetadataReader.h"
#include "bench_process.h"
#include "peer_tree.h"
#include "BenchMain.h"

using namespace quavel;
using quavel::bench::peerTree;
using quavel::bench::PeerTree;
using quavel::bench::processCpu;

namespace {

// Cut-off for each format. The FLAC tree holds 10,000 paths, so byte order leaves its first four
// folders of 500; the MP3 and Ogg lists have 20 × 100 = 2,000 and lose nothing.
constexpr size_t kFiles = 2000;
using Steady = std::chrono::steady_clock;

// Keeps cpu before wall: timeLoop() fills it by position.
struct Figure {
    double cpu = 0, wall = 0;
};
// Written by the benchmarks and read by report(). A reader that was filtered out or failed has no
// entry, and operator[] then yields zeros.
std::map<std::string, std::map<std::string, Figure>> gFigures;  // format -> reader -> figure

// Lists a format's files once and keeps the list. The returned reference stays valid while other
// formats are added, since a std::map does not move its elements. An unknown format gives an empty
// list.
const std::vector<std::string>& files(const std::string& format) {
    static std::map<std::string, std::vector<std::string>> cache;
    auto& list = cache[format];
    if (list.empty()) {
        const PeerTree& t = peerTree();
        if (format == "flac") list = PeerTree::files(t.flac, ".flac");
        if (format == "mp3") list = PeerTree::files(t.mixed, ".mp3");
        if (format == "ogg") list = PeerTree::files(t.ogg, ".ogg");
        if (list.size() > kFiles) list.resize(kFiles);
    }
    return list;
}

// Times one pass over all paths. Whatever readOne returns is ignored, so a file that fails does
// not end the loop.
template <class F>
Figure timeLoop(const std::vector<std::string>& paths, F readOne) {
    const double c0 = processCpu();
    const auto t0 = Steady::now();
    for (const auto& p : paths) readOne(p);
    // Braced initialisers are evaluated left to right, so the CPU time is taken before the wall
    // clock.
    return {processCpu() - c0, std::chrono::duration<double>(Steady::now() - t0).count()};
}

// The path list is fetched before the timed loop, so listing folders costs the reader nothing.
// audio_s adds up the durations found; comparing it between readers shows whether they got through
// the same files.
void BM_Quavel(benchmark::State& state, const std::string& format) {
    const auto& paths = files(format);
    for (auto _ : state) {
        double seconds = 0;
        gFigures[format]["quavel"] = timeLoop(paths, [&](const std::string& p) {
            if (auto r = MetadataReader::read(p, false)) seconds += r->track.duration;
        });
        state.counters["audio_s"] = seconds;
    }
    // One iteration over 2,000 paths counts 2,000 items, so the rate shown is files per second.
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}

void BM_FfmpegProbe(benchmark::State& state, const std::string& format) {
    const auto& paths = files(format);
    // The level holds for the whole process; lesser messages would otherwise be written to stderr
    // inside the timed loop.
    av_log_set_level(AV_LOG_FATAL);
    for (auto _ : state) {
        double seconds = 0;
        gFigures[format]["ffmpeg"] = timeLoop(paths, [&](const std::string& p) {
            AVFormatContext* ctx = nullptr;
            // On failure FFmpeg frees the context itself, so there is nothing to close.
            if (avformat_open_input(&ctx, p.c_str(), nullptr, nullptr) < 0) return;
            // The duration counts units of 1/AV_TIME_BASE s: 25,000,000 becomes 25 s.
            if (avformat_find_stream_info(ctx, nullptr) >= 0) seconds += double(ctx->duration) / AV_TIME_BASE;
            const AVDictionaryEntry* e = nullptr;
            size_t n = 0;
            while ((e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) ++n;
            // Keeps the compiler from dropping the count.
            benchmark::DoNotOptimize(n);
            avformat_close_input(&ctx);
        });
        state.counters["audio_s"] = seconds;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}

// The figures kept are the three numbers the script prints, not the time of the benchmark loop,
// which also holds the shell's and the interpreter's start.
void BM_Mutagen(benchmark::State& state, const std::string& format) {
    const auto& paths = files(format);
    const std::string list = peerTree().root + "/list-" + format + ".txt";
    {
        FILE* out = std::fopen(list.c_str(), "w");
        for (const auto& p : paths) std::fprintf(out, "%s\n", p.c_str());
        // Closing flushes the paths; the script must find the list whole.
        std::fclose(out);
    }
    for (auto _ : state) {
        const std::string command =
            "/usr/bin/python3 '" QUAVEL_SOURCE_DIR "/bench/mutagen_read.py' < '" + list + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        Figure f;
        double seconds = 0;
        // popen succeeds once the shell runs, even if python3 cannot start; the missing numbers
        // are what tells of that.
        if (!pipe || std::fscanf(pipe, "%lf %lf %lf", &f.cpu, &f.wall, &seconds) != 3) {
            if (pipe) ::pclose(pipe);
            state.SkipWithError("mutagen did not run");
            return;
        }
        ::pclose(pipe);
        gFigures[format]["mutagen"] = f;
        state.counters["audio_s"] = seconds;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * paths.size()));
}

}  // namespace

// One iteration each, as a further one would overwrite the entry in gFigures.
BENCHMARK_CAPTURE(BM_Quavel, flac, std::string("flac"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegProbe, flac, std::string("flac"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mutagen, flac, std::string("flac"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quavel, mp3, std::string("mp3"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegProbe, mp3, std::string("mp3"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mutagen, mp3, std::string("mp3"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quavel, ogg, std::string("ogg"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FfmpegProbe, ogg, std::string("ogg"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mutagen, ogg, std::string("ogg"))->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

namespace {

// Also fills the lists of files(), so no benchmark walks the tree.
void setUp() {
    peerTree();
    // Every file once through the page cache before anything is timed.
    for (const char* format : {"flac", "mp3", "ogg"})
        for (const auto& p : files(format)) benchmark::DoNotOptimize(MetadataReader::readRange(p, 0, 1 << 20));
}

void report() {
    std::printf("\nTag and stream-info reading, %zu files per format (CPU ms per file; quavel's speed-up; target for "
                "MP3 and Ogg: >= 3x over both)\n",
                kFiles);
    std::printf("%-6s %10s %10s %10s %12s %12s\n", "", "quavel", "ffmpeg", "mutagen", "vs ffmpeg", "vs mutagen");
    for (const char* format : {"flac", "mp3", "ogg"}) {
        auto& f = gFigures[format];
        const double n = double(files(format).size());
        // CPU seconds over files, in ms: 0.5 s for 2,000 files is 0.25 ms.
        auto ms = [&](const char* who) { return f[who].cpu / n * 1000; };
        // The other reader's CPU over quavel's: 0.5 s against 0.1 s prints 5.00x. It is 0 when
        // quavel has no figure.
        auto speedUp = [&](const char* who) { return f["quavel"].cpu > 0 ? f[who].cpu / f["quavel"].cpu : 0.0; };
        std::printf("%-6s %10.3f %10.3f %10.3f %11.2fx %11.2fx\n", format, ms("quavel"), ms("ffmpeg"), ms("mutagen"),
                    speedUp("ffmpeg"), speedUp("mutagen"));
    }
}

const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
