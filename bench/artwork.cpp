// Cover lookups of the cover store per pixel size: a memory hit, a disk-cache
// hit (a store with an empty memory over a filled cache folder, as after a
// launch) and a first request (picture read from the FLAC file, decoded,
// downscaled, encoded and written). The source is a 1500 × 1500 JPEG of
// about 0.5 MB embedded in a FLAC file; decoding it alone is the floor of a
// first request. Items per second are covers per second.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Library/ArtworkStore.h"
#include "Library/CoverImage.h"
#include "Records/Track.h"
#include "Platform/AtomicFile.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
using quavel::ArtworkStore;

namespace {

constexpr int kAlbums = 50;  // distinct album keys per timed batch

fs::path benchDir() {
    static const fs::path dir = quavel::test::makeTempDir("artwork");
    return dir;
}

// A photo-like cover: gradients and noise, so the JPEG is of a real size.
std::string coverJpeg() {
    QImage image(1500, 1500, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1500, 1500);
    gradient.setColorAt(0, QColor(200, 60, 40));
    gradient.setColorAt(1, QColor(30, 40, 160));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator random(7);
    for (int y = 0; y < 1500; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 1500; ++x) {
            const int n = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    const std::string path = (benchDir() / "cover.jpg").string();
    image.save(QString::fromStdString(path), "JPEG", 90);
    return path;
}

// The FLAC file with the embedded cover, and tracks of kAlbums albums on it.
const std::vector<quavel::Track>& tracks() {
    static const std::vector<quavel::Track> made = [] {
        const std::string flac = (benchDir() / "album" / "01.flac").string();
        fs::create_directories(benchDir() / "album");
        quavel::test::runOk("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=d=1", flac});
        quavel::test::runOk("metaflac", {"--import-picture-from=" + coverJpeg(), flac});
        std::vector<quavel::Track> out;
        for (int i = 0; i < kAlbums; ++i) {
            quavel::Track t;
            t.path = flac;
            t.artist = "Bench artist";
            t.album = "Album " + std::to_string(i);
            out.push_back(t);
        }
        return out;
    }();
    return made;
}

std::string freshCacheDir() {
    static int n = 0;
    const fs::path dir = benchDir() / ("art-" + std::to_string(n++));
    fs::remove_all(dir);
    return dir.string();
}

void BM_MemoryHit(benchmark::State& state) {
    const double size = double(state.range(0));
    ArtworkStore store(freshCacheDir());
    const auto& list = tracks();
    for (const auto& t : list) store.image(t, size);
    for (auto _ : state)
        for (const auto& t : list) benchmark::DoNotOptimize(store.image(t, size));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_DiskHit(benchmark::State& state) {
    const double size = double(state.range(0));
    const std::string dir = freshCacheDir();
    const auto& list = tracks();
    {
        ArtworkStore fill(dir);
        for (const auto& t : list) fill.image(t, size);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ArtworkStore>(dir);
        state.ResumeTiming();
        for (const auto& t : list) benchmark::DoNotOptimize(store->image(t, size));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_FirstRequest(benchmark::State& state) {
    const double size = double(state.range(0));
    const auto& list = tracks();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ArtworkStore>(freshCacheDir());
        state.ResumeTiming();
        for (const auto& t : list) benchmark::DoNotOptimize(store->image(t, size));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_DecodeSourceOnly(benchmark::State& state) {
    tracks();
    const auto bytes = quavel::AtomicFile::read((benchDir() / "cover.jpg").string());
    for (auto _ : state) benchmark::DoNotOptimize(quavel::CoverImage::decode(*bytes));
    state.counters["source_KiB"] = double(bytes->size()) / 1024;
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_MemoryHit)->Arg(120)->Arg(600)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiskHit)->Arg(120)->Arg(600)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FirstRequest)->Arg(120)->Arg(600)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeSourceOnly)->Unit(benchmark::kMillisecond);
