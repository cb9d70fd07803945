// Rewriting the tags of 10, 100 and 1000 MB FLAC files: the tag writer's
// full rewrite (a new file beside the original, audio streamed through an
// 8 MiB buffer, flushed to disk, renamed over) beside `metaflac --set-tag`,
// which writes in place into the file's padding when the tags fit. MB/s for
// both, and the writer's peak resident memory measured in a child process
// (about the copy buffer plus the metadata).
//
// The files are a real FLAC head (flac's own encoding of a short noise) with
// their audio region filled up to the size: the writer copies audio bytes
// without decoding them, and metaflac does not read them either.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Tags/FLACWriter.h"
#include "bench_process.h"
#include "BenchMain.h"

using namespace quavel;
using Steady = std::chrono::steady_clock;

namespace {

const std::string& workDir() {
    static const std::string dir = [] {
        char pattern[] = "/var/tmp/quavel-bench-flac-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return dir;
}

bool run(const std::vector<std::string>& argv) {
    const pid_t pid = bench::spawnQuiet(argv, true);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tagged FLAC file of `megabytes` MB.
std::string fileOf(int megabytes) {
    static std::map<int, std::string> made;
    if (auto it = made.find(megabytes); it != made.end()) return it->second;
    const std::string dir = workDir();
    const std::string seed = dir + "/seed.flac";
    if (!std::filesystem::exists(seed)) {
        run({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", dir + "/seed.wav", "synth", "5", "whitenoise"});
        run({"flac", "-s", "-f", "-o", seed, dir + "/seed.wav"});
        run({"metaflac", "--set-tag=TITLE=Semilla", "--set-tag=ARTIST=Banco", "--add-padding=8192", seed});
    }
    const std::string path = dir + "/" + std::to_string(megabytes) + "mb.flac";
    std::filesystem::copy_file(seed, path, std::filesystem::copy_options::overwrite_existing);
    const uint64_t want = uint64_t(megabytes) * 1000 * 1000;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
    for (uint64_t size = std::filesystem::file_size(path); size < want; size += block.size())
        out.write(block.data(), std::streamsize(std::min<uint64_t>(block.size(), want - size)));
    out.close();
    made[megabytes] = path;
    return path;
}

std::string gSelf;  // this program

// VmHWM of /proc/self/status, in KiB: the peak resident set of this process.
double ownPeakKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// The peak resident set of a fresh run of this program rewriting path (or
// doing nothing for ""), as that run reports it, in KiB. (A spawned child's
// ru_maxrss would count the parent's resident set, which it started from.)
double peakKiB(const std::string& path) {
    const std::string report = workDir() + "/peak.txt";
    if (!run({gSelf, "--rewrite-once", path, report})) return 0;
    std::ifstream in(report);
    double kib = 0;
    in >> kib;
    return kib;
}

std::map<int, std::map<std::string, double>> gMBps;  // size -> tool -> MB/s
std::map<int, double> gPeakMiB;

void BM_Writer(benchmark::State& state) {
    const int mb = int(state.range(0));
    const std::string path = fileOf(mb);
    int i = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Steady::now();
        FLACWriter::updateTags(path, {{"TITLE", "Toma " + std::to_string(++i)}});
        const double s = std::chrono::duration<double>(Steady::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    gMBps[mb]["quavel"] = double(mb) * double(state.iterations()) / seconds;
    state.counters["MB/s"] = gMBps[mb]["quavel"];
    // Peak memory of one rewrite in a fresh process of this program, less
    // that of the same process doing nothing: what the rewrite adds.
    gPeakMiB[mb] = (peakKiB(path) - peakKiB("")) / 1024.0;
    state.counters["peak_MiB"] = gPeakMiB[mb];
}

// metaflac in place (into the padding), or forced to rewrite the whole file.
void metaflac(benchmark::State& state, bool whole) {
    const int mb = int(state.range(0));
    const std::string path = fileOf(mb);
    int i = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::vector<std::string> args{"metaflac", "--set-tag=TITLE=Toma " + std::to_string(++i)};
        if (whole) args.push_back("--dont-use-padding");
        args.push_back(path);
        const auto t0 = Steady::now();
        if (!run(args)) state.SkipWithError("metaflac failed");
        // The same durability as the writer's: the change flushed to disk.
        run({"sync", "-d", path});
        const double s = std::chrono::duration<double>(Steady::now() - t0).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    const char* name = whole ? "metaflac whole" : "metaflac";
    gMBps[mb][name] = double(mb) * double(state.iterations()) / seconds;
    state.counters["MB/s"] = gMBps[mb][name];
}

void BM_Metaflac(benchmark::State& state) { metaflac(state, false); }
void BM_MetaflacWhole(benchmark::State& state) { metaflac(state, true); }

}  // namespace

BENCHMARK(BM_Writer)->Arg(10)->Arg(100)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Metaflac)->Arg(10)->Arg(100)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetaflacWhole)->Arg(10)->Arg(100)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace {

// The child that measures the writer's peak memory rewrites once and ends.
std::optional<int> rewriteOnce(int argc, char** argv) {
    gSelf = std::filesystem::canonical("/proc/self/exe");
    if (argc != 4 || std::string(argv[1]) != "--rewrite-once") return std::nullopt;
    if (*argv[2]) FLACWriter::updateTags(argv[2], {{"TITLE", "Sola"}});
    std::ofstream(argv[3]) << ownPeakKiB();
    return 0;
}

void report() {
    std::printf("\nFLAC tag rewrite (MB of file per second; metaflac may write in place into the padding)\n");
    std::printf("%8s %12s %16s %22s %16s %10s\n", "size", "quavel MB/s", "metaflac in place", "metaflac whole rewrite",
                "vs whole rewrite", "peak +MiB");
    for (auto& [mb, tools] : gMBps) {
        const double q = tools["quavel"], m = tools["metaflac"], w = tools["metaflac whole"];
        std::printf("%6d MB %12.1f %16.1f %22.1f %15.2fx %10.1f\n", mb, q, m, w, w > 0 ? q / w : 0.0, gPeakMiB[mb]);
    }
    std::filesystem::remove_all(workDir());
}

const bool hooked = bench::hook({.first = rewriteOnce, .report = report});

}  // namespace
