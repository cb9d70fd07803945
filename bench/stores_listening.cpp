// Loading a listening log of 1,000,000 lines: the time to read and decode it,
// and the memory it takes, against a bare parse of the same lines with the
// JSON library (the floor for decoding line by line).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Stores/ListeningLog.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "stores_memory.h"
#include "support/TestEnvironment.h"

namespace {

constexpr int kLines = 1'000'000;

// The file is written on the first call and reused after that, so both benchmarks that read it see
// the same lines. They call this before their timed loops, which keeps the encoding out of the
// results.
const std::string& logFile() {
    static const std::string path = [] {
        const std::string file = quavel::test::makeTempDir("listening") + "/listening.jsonl";
        std::ofstream out(file, std::ios::trunc);
        // 997, 131 and 23 share no factor, so a path would repeat only after 997 × 131 × 23 =
        // 3,003,961 lines: all 1,000,000 paths differ. Times rise by 211.25 per line.
        for (int i = 0; i < kLines; ++i)
            out << quavel::ListeningLog::encodeLine(
                       {"/home/user/Música/Artista " + std::to_string(i % 997) + "/Álbum " +
                            std::to_string(i % 131) + "/" + std::to_string(i % 23) + " Canción.flac",
                        1.6e9 + i * 211.25, double(10 + i % 600)})
                << '\n';
        return file;
    }();
    return path;
}

void BM_LoadListeningLog(benchmark::State& state) {
    const std::string& file = logFile();
    double peak = 0;
    size_t events = 0;
    for (auto _ : state) {
        // Taken anew in each iteration and before the log exists, so the rise leaves out what the
        // process already held.
        const long base = quavel::bench::statusKiB("VmRSS");
        quavel::bench::resetPeak();
        quavel::ListeningLog log(file, quavel::Clock::system());
        events = log.events().size();
        // Read while the log is still alive; each iteration overwrites it, so the counter shows
        // the last one.
        peak = quavel::bench::peakRiseMiB(base);
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = double(events);
    state.counters["peak_MiB"] = peak;
    state.counters["file_MiB"] = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoadListeningLog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseLinesOnly(benchmark::State& state) {
    // Read before the loop, so only splitting and parsing are timed.
    const auto text = *quavel::AtomicFile::read(logFile());
    for (auto _ : state) {
        size_t n = 0, pos = 0;
        while (pos < text.size()) {
            const size_t end = text.find('\n', pos);
            // With exceptions off, a malformed line yields a discarded value, which is not an
            // object and adds 0 to n.
            const auto json = nlohmann::json::parse(std::string_view(text).substr(pos, end - pos), nullptr, false);
            n += json.is_object();
            // Counts on the newline that logFile() puts after every line, the last included.
            pos = end + 1;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ParseLinesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AppendOneEvent(benchmark::State& state) {
    const auto file = quavel::test::makeTempDir("append") + "/listening.jsonl";
    quavel::ListeningLog log(file, quavel::Clock::system());
    double t = 0;
    for (auto _ : state) {
        // The time grows by 1 per iteration, so no event equals an earlier one; the flush belongs
        // to the measured cost.
        log.add({"/home/user/Música/a.flac", t += 1, 42});
        log.flush();
    }
}
BENCHMARK(BM_AppendOneEvent)->Unit(benchmark::kMicrosecond);

}  // namespace
