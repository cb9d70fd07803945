// Tags and stream information of 2,000 generated files (FLAC, MP3, Ogg
// Vorbis, M4A, WAV; 400 of each), read by the library's tag reader, beside
// avformat_open_input + avformat_find_stream_info on the same files in the
// same program. Items per second are files per second.

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>
#include <QStringList>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Library/MetadataReader.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Measures how many files per second the library's tag reader and plain FFmpeg calls get through
// on identical inputs. The first call to files() encodes one seed per format with the ffmpeg
// program and copies it; later calls reuse the result. Each benchmark fetches its list through
// filesOf before the timed loop, so encoding and copying stay out of the figures, and one
// iteration reads the whole list.
const std::vector<std::string> kFormats = {"flac", "mp3", "ogg", "m4a", "wav"};
constexpr int kPerFormat = 400;

// Gives up after 60 seconds. A program that cannot start also yields false, because
// waitForFinished then fails before the exit code is looked at.
bool run(const QStringList& args) {
    QProcess p;
    p.start("ffmpeg", args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Files by format, made once per process: three seconds of stereo 44.1 kHz
// sine with a handful of tags, copied under different names.
const std::map<std::string, std::vector<std::string>>& files() {
    static const auto made = [] {
        std::map<std::string, std::vector<std::string>> out;
        const fs::path dir = quavel::test::makeTempDir("reader");
        const std::map<std::string, QStringList> codec = {{"flac", {"-c:a", "flac"}},
                                                          {"mp3", {"-c:a", "libmp3lame", "-id3v2_version", "3"}},
                                                          {"ogg", {"-c:a", "libvorbis"}},
                                                          {"m4a", {"-c:a", "aac"}},
                                                          {"wav", {"-c:a", "pcm_s16le"}}};
        for (const auto& ext : kFormats) {
            const fs::path seed = dir / ("seed." + ext);
            // ffmpeg applies options to the file that follows them, so -ac 2, the codec and the
            // tags come after -i and act on the output, whose path must be last.
            QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=3:r=44100", "-ac", "2"};
            args << codec.at(ext) << "-metadata" << "title=Bench title" << "-metadata" << "artist=Bench artist"
                 << "-metadata" << "album=Bench album" << "-metadata" << "track=3/12"
                 << QString::fromStdString(seed.string());
            // A format that fails to encode gets no entry in the map: filesOf then throws from
            // at() for that format, while "mixed" goes on with the others.
            if (!run(args)) continue;
            for (int i = 0; i < kPerFormat; ++i) {
                const fs::path copy = dir / (std::to_string(i) + " track." + ext);
                fs::copy_file(seed, copy, fs::copy_options::overwrite_existing);
                out[ext].push_back(copy.string());
            }
        }
        return out;
    }();
    return made;
}

// "mixed" is no key of the map but all the lists joined, format after format in the map's
// alphabetical order: 2,000 paths when every seed was made, against 400 for a single format.
std::vector<std::string> filesOf(const std::string& format) {
    if (format != "mixed") return files().at(format);
    std::vector<std::string> all;
    for (const auto& [ext, list] : files()) all.insert(all.end(), list.begin(), list.end());
    return all;
}

void BM_TagReader(benchmark::State& state, const std::string& format) {
    const auto list = filesOf(format);
    for (auto _ : state)
        for (const auto& f : list) benchmark::DoNotOptimize(quavel::MetadataReader::read(f, false));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_FfmpegOpenAndFindStreamInfo(benchmark::State& state, const std::string& format) {
    av_log_set_level(AV_LOG_QUIET);
    const auto list = filesOf(format);
    for (auto _ : state)
        for (const auto& f : list) {
            // Null makes avformat_open_input allocate the context itself. On failure it frees it
            // again, so only the success branch has to close.
            AVFormatContext* ctx = nullptr;
            if (avformat_open_input(&ctx, f.c_str(), nullptr, nullptr) == 0) {
                avformat_find_stream_info(ctx, nullptr);
                avformat_close_input(&ctx);
            }
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

}  // namespace

// The argument serves twice: as the suffix of the benchmark's name and, through #fmt, as the
// string handed to filesOf. It must therefore be a key of files() or mixed.
#define QUAVEL_READER_BENCH(fmt)                                                                   \
    BENCHMARK_CAPTURE(BM_TagReader, fmt, #fmt)->Unit(benchmark::kMillisecond)->MinTime(1.0);        \
    BENCHMARK_CAPTURE(BM_FfmpegOpenAndFindStreamInfo, fmt, #fmt)->Unit(benchmark::kMillisecond)->MinTime(1.0);

QUAVEL_READER_BENCH(flac)
QUAVEL_READER_BENCH(mp3)
QUAVEL_READER_BENCH(ogg)
QUAVEL_READER_BENCH(m4a)
QUAVEL_READER_BENCH(wav)
QUAVEL_READER_BENCH(mixed)
