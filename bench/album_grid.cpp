// The album grid and the track table over a synthetic library of 10,000
// albums and 120,000 tracks (some hi-res, lossy and DSD albums, one record in
// twenty with a remastered edition):
// - building the grid's items under each order, editions grouped and not;
// - painting the visible tiles after one scroll step, on the offscreen platform;
// - peak memory while scrolling the whole grid with every cover loading
//   (440 px JPEG covers handed out by a cover source of the benchmark's own);
// - sorting 100,000 tracks by artist and by title, and the table's re-sort
//   after a library change (collation keys made again).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Library/AlbumSort.h"
#include "Library/ArtworkStore.h"
#include "Library/LibraryQueries.h"
#include "Library/TrackSort.h"
#include "Records/Loc.h"
#include "UI/Pages/AlbumGridModel.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/TrackTableModel.h"
#include "stores_memory.h"
#include "synthetic_library.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;

// Twelve tracks make an album and ten albums an artist, so track 252 opens album 21 by artist 2.
// Album numbers that leave 1 when divided by 20 take the title of the number before them: 21
// becomes "Álbum 20 (Remastered)", by the same artist as "Álbum 20", which gives edition grouping
// a pair to join.
std::vector<Track> tracks(int count) {
    return bench::syntheticLibrary(count, [](int i, Track& t) {
        const int album = i / 12, artist = album / 10;
        t.album = "Álbum " + std::to_string(album) + (album % 20 == 1 ? " (Remastered)" : "");
        if (album % 20 == 1) t.album = "Álbum " + std::to_string(album - 1) + " (Remastered)";
        t.artist = t.albumArtist = "Artista " + std::to_string(artist);
        t.trackNo = i % 12 + 1;
        t.year = 1960 + album % 60;
        // These rules overlap and run in order, so a later one overwrites the fields it shares
        // with an earlier one. Album 91 (7 × 13) is first given a rate of 96000, then ends as DSD
        // at 2822400.
        if (album % 7 == 0) t.sampleRate = 96000, t.bitDepth = 24;
        if (album % 11 == 0) t.codec = "MP3", t.lossless = false, t.bitrate = 320, t.bitDepth = 0;
        if (album % 13 == 0) t.codec = "DSD", t.isDSD = true, t.lossless = false, t.sampleRate = 2822400;
    });
}

const std::vector<Album>& albums() {
    static const std::vector<Album> all = [] {
        auto list = std::make_shared<const std::vector<Track>>(tracks(120'000));
        return LibraryQueries::groupAlbums(list);
    }();
    return all;
}

void BM_GridItems(benchmark::State& state) {
    const auto sort = AlbumSort(state.range(0));
    const bool group = state.range(1) != 0;
    const auto& all = albums();
    size_t n = 0;
    for (auto _ : state) n = AlbumOrder::items(all, sort, group, "es").size();
    state.SetLabel(std::string(rawValue(sort)) + (group ? " grouped " : " ") + std::to_string(all.size()) +
                   " albums → " + std::to_string(n) + " tiles");
}
// The first list is cast straight to AlbumSort, so it has to follow that enum's values. Five
// orders times two grouping settings make ten runs.
BENCHMARK(BM_GridItems)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A cover store whose covers come from this benchmark: one 440 px JPEG.
struct Covers {
    std::string dir;
    std::unique_ptr<ArtworkStore> store;
    Covers() {
        dir = quavel::test::makeTempDir("album");
        store = std::make_unique<ArtworkStore>(dir + "/art");
        QImage image(440, 440, QImage::Format_RGB32);
        QPainter p(&image);
        p.fillRect(image.rect(), QLinearGradient(0, 0, 440, 440));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        const std::string jpeg = bytes.toStdString();
        // The lambda holds its own copy of the JPEG, as it is called after this constructor has
        // returned. It ignores both arguments, so the same bytes answer a request whatever album
        // or size it names.
        store->setRemoteArt([jpeg](const std::string&, int) { return std::optional<std::string>(jpeg); });
    }
    // Members are destroyed only after this body, so the store is released by hand first;
    // otherwise it would still exist while its folder is being deleted.
    ~Covers() {
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_ScrollStepPaint(benchmark::State& state) {
    // Declared before the view so that it is destroyed after it: the context carries only a plain
    // pointer to the store.
    Covers covers;
    PageContext context;
    context.artwork = covers.store.get();
    AlbumGridView view(context, albums(), QStringLiteral("Álbumes"));
    view.resize(1280, 860);
    view.show();
    QApplication::processEvents();
    QListView& list = view.list();
    QWidget* viewport = list.viewport();
    QImage target(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    // Covers of the first screens loaded, as a user who has been looking at them.
    for (int i = 0; i < 200; ++i) {
        QApplication::processEvents();
        viewport->render(&target);
    }
    int y = 0;
    for (auto _ : state) {
        y += 48;
        // The remainder wraps the position back towards the top once it reaches the end: with a
        // maximum of 5000, y = 5040 scrolls to 40. The loop does not call processEvents, so the
        // time is that of the scroll and the paint, without the work waiting in the event queue.
        list.verticalScrollBar()->setValue(y % list.verticalScrollBar()->maximum());
        viewport->render(&target);
    }
    state.SetLabel("one 48 px step over the visible tiles");
}
BENCHMARK(BM_ScrollStepPaint)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_ScrollWholeGridMemory(benchmark::State& state) {
    for (auto _ : state) {
        Covers covers;
        PageContext context;
        context.artwork = covers.store.get();
        AlbumGridView view(context, albums(), QStringLiteral("Álbumes"));
        view.resize(1280, 860);
        view.show();
        QApplication::processEvents();
        QListView& list = view.list();
        QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // The base is read after the library and the shown view are in memory, and the peak is
        // reset right after it, so the rise is that of the scrolling.
        const long base = bench::statusKiB("VmRSS");
        bench::resetPeak();
        QScrollBar* bar = list.verticalScrollBar();
        // Steps of half a viewport overlap, so no row is jumped over. The maximum is read again on
        // every pass, since handling events may let the layout change it.
        for (int y = 0; y <= bar->maximum(); y += list.viewport()->height() / 2) {
            bar->setValue(y);
            list.viewport()->render(&target);
            QApplication::processEvents();
        }
        state.counters["peak_rise_MiB"] = bench::peakRiseMiB(base);
        state.counters["tile_cache_MiB"] = double(view.covers().bytes()) / (1 << 20);
        state.counters["covers_loaded"] = double(view.covers().loadsStarted());
    }
}
BENCHMARK(BM_ScrollWholeGridMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

const std::vector<Track>& hundredThousand() {
    static const std::vector<Track> all = tracks(100'000);
    return all;
}

void BM_TrackSort(benchmark::State& state) {
    const auto column = TrackColumn(state.range(0));
    // The keys are made before the loop, so this benchmark times the sort alone;
    // BM_TrackTableNewTracks includes making them.
    const TrackOrder::Keys keys(hundredThousand(), "es");
    for (auto _ : state) benchmark::DoNotOptimize(TrackOrder::sort(keys, {{column, true}, {TrackColumn::artist, true}}));
    state.SetLabel(column == TrackColumn::artist ? "by artist" : "by title, then artist");
}
BENCHMARK(BM_TrackSort)->Arg(int(TrackColumn::artist))->Arg(int(TrackColumn::title))->Iterations(5)->Unit(benchmark::kMillisecond);

// The model lives through all passes, so the first fills an empty table and the later ones replace
// a full one. The counter keeps the longest setTracks call, while the benchmark's own time also
// includes the wait for the sort.
void BM_TrackTableNewTracks(benchmark::State& state) {
    TrackTableModel model;
    double mainThread = 0;
    for (auto _ : state) {
        // Copied before the clock starts: setTracks is given the list by move, and the shared one
        // must stay whole for the next pass.
        auto list = hundredThousand();
        const auto begin = std::chrono::steady_clock::now();
        model.setTracks(std::move(list));
        mainThread = std::max(mainThread, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        while (model.sorting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["main_thread_ms"] = mainThread;
    state.SetLabel("collation keys and sort of 100,000 tracks, off the main thread");
}
BENCHMARK(BM_TrackTableNewTracks)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
