// The Cast and AirPlay outputs: the cost of the status the player reads 20
// times a second, of writing and reading Cast frames, and the AirPlay path's
// decode and conversion to 16-bit 44.1 kHz stereo in times real time, beside
// sox converting the same 60-second files (`sox F -b 16 -t raw /dev/null rate -v 44100`)
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "Network/AirPlayRenderer.h"
#include "Network/CastMessage.h"
#include "Network/CastRenderer.h"
#include "Network/StereoPCM16.h"
#include "Platform/Ffmpeg/AudioFile.h"
#include "bench_process.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

// Stub objects stand in for the connection and the player, so the status and frame benchmarks need
// no device. The file benchmarks work in pairs: setUp generates each input and registers our
// conversion and sox's under the same label, both leave mean CPU seconds in gFigures, and report
// joins them into one row. setUp therefore has to run before the benchmarks and report after them.
// kSeconds is both the length generated and the numerator of the real-time figures, while the
// table's heading has its 60 written out.
constexpr int kSeconds = 60;
std::string gDir;
// The library may call a benchmark several times while it settles on an iteration count, and each
// call overwrites its half of the pair. A half that was not run stays 0, which report checks for.
std::map<std::string, std::pair<double, double>> gFigures;  // ours, sox (CPU seconds)

// Drops what is written and discards the event callbacks, so no answer from a receiver changes the
// renderer's state while it is timed.
class Silent : public CastConnection {
public:
    void open(const NetworkDevice&, Events) override {}
    void write(std::string) override {}
    void close() override {}
};

class Idle : public QueuePlayer {
public:
    void setEvents(Events) override {}
    std::optional<std::string> unavailable() override { return std::nullopt; }
    // Items count from 1, so none is 0. As remove does nothing, the numbers stay unique until
    // removeAll, after which they start at 1 again.
    Item append(const std::string&) override { items_.push_back(items_.size() + 1); return items_.back(); }
    std::vector<Item> items() const override { return items_; }
    void remove(Item) override {}
    void removeAll() override { items_.clear(); }
    void setPlaying(bool) override {}
    void seek(double) override {}
    // A fixed position gives the status something to report without a clock running.
    double currentTime() const override { return 12.5; }
    bool waitingToPlay() const override { return false; }
    void setVolume(double) override {}
    void setSink(const std::string&) override {}
    void end() override {}

private:
    std::vector<Item> items_;
};

std::vector<Track> queue() {
    std::vector<Track> q;
    for (int i = 0; i < 500; ++i) {
        Track t;
        t.id = i + 1;
        t.path = "/music/album/" + std::to_string(i) + ".flac";
        t.title = "Track " + std::to_string(i);
        t.duration = 240;
        t.codec = "FLAC";
        t.sampleRate = 96000;
        t.bitDepth = 24;
        t.channels = 2;
        q.push_back(t);
    }
    return q;
}

void BM_CastStatus(benchmark::State& state) {
    NetworkDevice d;
    d.id = "Chromecast-1";
    d.name = "Salón";
    d.host = "10.0.0.9";
    d.port = 8009;
    CastRenderer::Options o;
    o.connection = std::make_unique<Silent>();
    o.runTimer = false;
    // Calls done before returning, so the address is there at once and no media server is needed.
    o.mediaURL = [](const Track&, const std::string&, CastRenderer::URLReply done) { done("http://10.0.0.2/m/x/track.flac"); };
    auto r = CastRenderer::make(d, std::move(o));
    r->setQueue(queue());
    // Index 250 is the track with id 251, in the middle of the 500.
    r->handle(CoreCommand::play(250, 0));
    for (auto _ : state) benchmark::DoNotOptimize(r->status());
}
BENCHMARK(BM_CastStatus);

void BM_AirPlayStatus(benchmark::State& state) {
    // The second argument takes a delay and a callback and drops both, so no deferred work runs
    // between two reads.
    AirPlayRenderer r(std::make_unique<Idle>(), [](double, std::function<void()>) {});
    r.setQueue(queue());
    r.handle(CoreCommand::play(250, 0));
    for (auto _ : state) benchmark::DoNotOptimize(r.status());
}
BENCHMARK(BM_AirPlayStatus);

void BM_CastFrameOut(benchmark::State& state) {
    const Json load{{"type", "LOAD"}, {"requestId", 42}, {"autoplay", true}, {"currentTime", 0.0},
                    {"media", {{"contentId", "http://192.168.1.2:40000/m/0123456789abcdef0123456789abcdef/track.flac"},
                               {"contentType", "audio/flac"}, {"streamType", "BUFFERED"}, {"duration", 245.3},
                               {"metadata", {{"metadataType", 3}, {"title", "So What"}, {"artist", "Miles Davis"},
                                             {"albumName", "Kind of Blue"}, {"trackNumber", 1}}}}}};
    for (auto _ : state) benchmark::DoNotOptimize(CastMessage::encode("web-7", CastMessage::kMedia, load));
}
BENCHMARK(BM_CastFrameOut);

void BM_CastFrameIn(benchmark::State& state) {
    const Json status{{"type", "MEDIA_STATUS"},
                      {"status", {{{"mediaSessionId", 1}, {"playerState", "PLAYING"}, {"currentTime", 12.3}}}}};
    // Encoded once outside the loop, so that only reading is timed. The dereference relies on the
    // encoding having succeeded.
    const std::string frame = *CastMessage::encode("sender-0", CastMessage::kMedia, status);
    // One reader serves the whole loop, as on a lasting connection. Each append of a whole frame
    // is paired with one next, which keeps frames from piling up.
    CastMessage::FrameReader reader;
    std::string body;
    for (auto _ : state) {
        reader.append(frame);
        reader.next(body);
        benchmark::DoNotOptimize(CastMessage::decode(body));
    }
}
BENCHMARK(BM_CastFrameIn);

void BM_AirPlayConvert(benchmark::State& state, std::string label, std::string path) {
    double cpu = 0;
    for (auto _ : state) {
        // The clock starts before the file is opened, so opening, set-up and allocation count, as
        // sox's own start does on the other side.
        const double start = bench::processCpu();
        ffmpeg::AudioFile file(path);
        StereoPCM16 convert(file.sampleRate(), file.channels());
        // Room for 4096 frames of interleaved samples, which is 8192 floats for stereo.
        std::vector<float> in(size_t(4096 * file.channels()));
        std::string out;
        while (const int64_t n = file.read(in.data(), 4096)) {
            convert.convert(in.data(), n, out);
            // The converted block is discarded; only the cost of making it matters.
            out.clear();
        }
        // Inside the timed span, so that the work at the end of the stream counts too.
        convert.finish(out);
        const double used = bench::processCpu() - start;
        cpu += used;
        state.SetIterationTime(used);
    }
    gFigures[label].first = cpu / double(state.iterations());
}

void BM_Sox(benchmark::State& state, std::string label, std::string path) {
    double cpu = 0;
    for (auto _ : state) {
        const double used = bench::runForCpu({"sox", "-D", path, "-b", "16", "-t", "raw", "/dev/null", "rate", "-v", "44100"});
        cpu += used;
        // Manual time must not be negative, so a result below 0 is passed on as 0. The sum keeps
        // the raw value, and report shows 0 for sox when the mean is not above 0.
        state.SetIterationTime(used > 0 ? used : 0);
    }
    gFigures[label].second = cpu / double(state.iterations());
}

std::vector<std::pair<std::string, std::string>> gFiles;  // label, path

void setUp() {
    gDir = quavel::test::makeTempDir("outputs");
    for (const auto& [rate, bits] : {std::pair{44100, 16}, std::pair{96000, 24}}) {
        // Integer division shortens the rate: 44100 with 16 bits becomes 44k/16.
        const std::string label = std::to_string(rate / 1000) + "k/" + std::to_string(bits);
        const std::string path = gDir + "/" + std::to_string(rate) + ".flac";
        // A sine sweep with pink noise mixed in, at half volume, in two channels.
        bench::runForCpu({"sox", "-D", "-r", std::to_string(rate), "-c", "2", "-n", "-b", std::to_string(bits), path,
                          "synth", std::to_string(kSeconds), "sine", "220-3520", "synth", "pinknoise", "mix", "vol", "0.5"});
        gFiles.emplace_back(label, path);
        benchmark::RegisterBenchmark(("AirPlay decode+convert/" + label).c_str(), BM_AirPlayConvert, label, path)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
        benchmark::RegisterBenchmark(("sox/" + label).c_str(), BM_Sox, label, path)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);
    }
}

void report() {
    std::printf("\n%-10s %14s %10s %14s\n", "file (60 s)", "quavel x RT", "sox x RT", "CPU vs sox");
    for (const auto& [label, path] : gFiles) {
        const auto [ours, sox] = gFigures[label];
        // Leaves out a file whose conversion did not run, for example through a benchmark filter,
        // and avoids dividing by 0.
        if (ours <= 0) continue;
        // With 0.2 s for ours and 0.3 s for sox, the row reads 300, 200 and 0.67x; below 1 means
        // less CPU than sox.
        std::printf("%-10s %14.0f %10.0f %13.2fx\n", label.c_str(), kSeconds / ours, sox > 0 ? kSeconds / sox : 0.0,
                    sox > 0 ? ours / sox : 0.0);
    }
}

// Initialised before main, which is what registers the two functions; the value itself is not
// read.
const bool hooked = quavel::bench::hook({.setUp = setUp, .report = report});

}  // namespace
