// The local copy cache's copy of a 512 MiB file against cp(1) on the same
// file in the same run, from the same disk (where the kernel copies) and from
// tmpfs (another file system, as a network volume is: the bytes pass through
// a buffer), and the eviction pass over a folder of 10,000 copies.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Engine/LocalCache.h"
#include "Platform/AtomicFile.h"
#include "Platform/UniqueFd.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

extern char** environ;

using namespace quavel;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kFileBytes = int64_t(512) << 20;

const fs::path& benchDir() {
    static const fs::path dir = test::makeTempDir("cache");
    return dir;
}

const fs::path& tmpfsDir() {
    static const fs::path dir = [] {
        const fs::path d = fs::path("/dev/shm") / ("quavel-bench-cache-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// 512 MiB of incompressible bytes in folder.
std::string makeSource(const fs::path& folder) {
    const std::string p = (folder / "source.flac").string();
    UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::mt19937_64 random(7);
    std::vector<uint64_t> block((size_t(8) << 20) / sizeof(uint64_t));
    for (int64_t written = 0; written < kFileBytes; written += int64_t(block.size() * sizeof(uint64_t))) {
        for (auto& word : block) word = random();
        writeAll(fd.get(), std::string_view(reinterpret_cast<const char*>(block.data()), block.size() * sizeof(uint64_t)));
    }
    return p;
}

// The source on the benchmark's disk (0) or in tmpfs (1), made once.
const std::string& sourceFile(int64_t where) {
    static const std::string onDisk = makeSource(benchDir());
    if (where == 0) return onDisk;
    static const std::string inTmpfs = makeSource(tmpfsDir());
    return inTmpfs;
}

void runCp(const std::string& from, const std::string& to) {
    const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

static void BM_LocalCacheCopy(benchmark::State& state) {
    const std::string& source = sourceFile(state.range(0));
    LocalCache cache((benchDir() / "stream").string());
    cache.setMode(LocalCache::Mode::always);
    for (auto _ : state) {
        const auto result = cache.resolve(source);
        if (!result.second) state.SkipWithError("the copy failed");
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_LocalCacheCopy)->ArgName("tmpfs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

static void BM_CpCopy(benchmark::State& state) {
    const std::string& source = sourceFile(state.range(0));
    const std::string target = (benchDir() / "cp-copy.flac").string();
    for (auto _ : state) {
        runCp(source, target);
        state.PauseTiming();
        fs::remove(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_CpCopy)->ArgName("tmpfs")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// One finished copy in a folder of 10,000 small copies just within the cap:
// the pass lists and sorts them all and removes the oldest one.
static void BM_EvictionPass10k(benchmark::State& state) {
    const fs::path dir = benchDir() / "evict";
    const fs::path sources = benchDir() / "evict-src";
    fs::create_directories(sources);
    const std::string body(100, 'e');
    LocalCache cache(dir.string(), Clock::system(), Http::shared(), {}, 10000 * 100);
    cache.setMode(LocalCache::Mode::always);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache.clear();
        for (int i = 0; i < 10000; ++i) AtomicFile::write((dir / ("F" + std::to_string(i) + ".flac")).string(), body);
        const std::string next = (sources / ("s" + std::to_string(n++) + ".flac")).string();
        AtomicFile::write(next, body);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache.resolve(next));
    }
}
BENCHMARK(BM_EvictionPass10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The tmpfs folder lies outside the isolated root.
const bool hooked = bench::hook({.report = [] {
    std::error_code ignored;
    fs::remove_all(tmpfsDir(), ignored);
}});
