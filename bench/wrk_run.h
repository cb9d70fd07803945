#pragma once
// Running a peer program (wrk, curl) against a server of this process while
// the main thread keeps serving its event loop, and reading wrk's report.

#include <stdio.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>

namespace quavel::bench {

// A shell command's output, run from a thread while the main thread serves.
inline std::string runServing(const std::string& command) {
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return job.get();
}

// The first group of the pattern in text as a number; 0 when it does not match.
inline double reportNumber(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : 0;
}

// A latency percentile of wrk's table, which picks its unit per line.
inline double wrkMilliseconds(const std::string& text, const std::string& percent) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(percent + R"(%\s+([\d.]+)(us|ms|s)\b)"))) return 0;
    const double value = std::stod(m[1]);
    return m[2] == "us" ? value / 1000 : m[2] == "s" ? value * 1000 : value;
}

// Runs `wrk --latency` with these arguments (the URL last) and sets the
// counters requests_per_s, p50_ms, p99_ms and errors; an error when wrk
// reports no rate.
inline void runWrk(benchmark::State& state, const std::string& arguments) {
    const std::string out = runServing("wrk --latency " + arguments + " 2>&1");
    state.counters["requests_per_s"] = reportNumber(out, R"(Requests/sec:\s+([\d.]+))");
    state.counters["p50_ms"] = wrkMilliseconds(out, "50");
    state.counters["p99_ms"] = wrkMilliseconds(out, "99");
    state.counters["errors"] = reportNumber(out, R"(Non-2xx or 3xx responses:\s+(\d+))") +
                               reportNumber(out, R"(Socket errors:.*?read (\d+))");
    if (state.counters["requests_per_s"] == 0) state.SkipWithError(("wrk gave no figure: " + out).c_str());
}

}  // namespace quavel::bench
