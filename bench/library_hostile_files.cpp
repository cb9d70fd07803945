// A gigabyte of zeros named .mp3 (a sparse file: it reads as zeros and takes
// no room), read by the library's tag reader, whose FFmpeg probe is bounded,
// beside a plain avformat_open_input + avformat_find_stream_info on the same
// file in the same program, which reads until the end. Items per second are
// files per second.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Library/MetadataReader.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

const std::string& zeros() {
    static const std::string path = [] {
        const fs::path file = fs::path(quavel::test::makeTempDir("zeros")) / "zeros.mp3";
        std::ofstream(file.string()).close();
        fs::resize_file(file, uintmax_t(1) << 30);
        return file.string();
    }();
    return path;
}

void BM_TagReaderOnZeros(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quavel::MetadataReader::read(zeros(), false));
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FfmpegOpenAndFindStreamInfoOnZeros(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    for (auto _ : state) {
        AVFormatContext* ctx = nullptr;
        if (avformat_open_input(&ctx, zeros().c_str(), nullptr, nullptr) == 0) {
            avformat_find_stream_info(ctx, nullptr);
            avformat_close_input(&ctx);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_TagReaderOnZeros)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FfmpegOpenAndFindStreamInfoOnZeros)->Unit(benchmark::kMillisecond)->Iterations(1);
