// The album and artist pages on a large library: 10,000 albums of 10 tracks
// (100,000 tracks), one person credited on 500 of them. Measured on the main
// thread: opening the artist page of that person and of an artist with own
// albums, from construction to the first paint of the visible part; working
// the artist's album lists out again after the credits index grew (the folded
// names kept) and from scratch; and the first paint of the album page of a
// 200-track box set.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "Info/InfoOrigins.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Library/ArtistPortraits.h"
#include "Library/ArtworkStore.h"
#include "Library/CreditIndex.h"
#include "Library/Library.h"
#include "Platform/Http.h"
#include "Stores/ListenLater.h"
#include "Stores/NotesStore.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/ArtistAlbums.h"
#include "UI/Pages/ArtistPage.h"
#include "bench_player.h"
#include "synthetic_library.h"
#include "BenchMain.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;
using Clk = std::chrono::steady_clock;

constexpr int kTracks = 100000;  // 10,000 albums
constexpr int kCredited = 500;
constexpr int kBoxSet = 200;
const std::string kPerson = "99999999-9999-4999-8999-999999999999";

std::string root() {
    static const std::string dir = test::makeTempDir("pages");
    return dir;
}

struct World {
    std::unique_ptr<bench::BenchPlayer> rig;
    std::vector<Track> tracks;
    std::unique_ptr<Library> library;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<MusicBrainzClient> musicBrainz;
    std::unique_ptr<MusicInfoService> info;
    std::unique_ptr<CreditIndex> credits;
    std::unique_ptr<ArtistPortraits> portraits;
    std::unique_ptr<ArtworkStore> artwork;
    std::unique_ptr<NotesStore> notes;
    std::unique_ptr<ListenLater> later;
    std::unique_ptr<PlaylistStore> playlists;
    Album boxSet;

    World() {
        rig = std::make_unique<bench::BenchPlayer>(bench::freshDir("pages-player"));
        tracks = bench::syntheticLibrary(kTracks, [](int, Track&) {});
        // The box set: one more album of 200 tracks over 10 discs.
        for (int i = 0; i < kBoxSet; ++i) {
            Track t = tracks[size_t(i)];
            t.id = kTracks + i + 1;
            t.path = "/bench/box/" + std::to_string(i) + ".flac";
            t.album = "Caja completa";
            t.artist = t.albumArtist = "Orquesta de Banco";
            t.discNo = 1 + i / 20;
            t.trackNo = 1 + i % 20;
            tracks.push_back(t);
        }
        library = std::make_unique<Library>();
        library->useRemote("Banco");
        library->applyRemote(tracks);
        // The library writes the 100,000 tracks out in the background; done
        // here, that write does not run beside (and slow down) the pages measured.
        library->flushRemoteTracks();
        settings = std::make_unique<Settings>(root() + "/settings.json");
        // No request leaves the benchmark: the sheets answer "switched off".
        settings->set("infoOnline", false);
        musicBrainz = std::make_unique<MusicBrainzClient>(MusicBrainzClient::Parts{
            Http::shared(), rig->clock, [this] { return InfoOrigins::from(*settings); }, [](double) {}});
        info = std::make_unique<MusicInfoService>(
            MusicInfoService::Parts{Http::shared(), *musicBrainz, rig->clock, *settings, root() + "/info"});
        credits = std::make_unique<CreditIndex>(root() + "/credits-index.json", rig->clock,
                                                [](const Album&, std::function<void(InfoResult<AlbumCredits>)>) {});
        const auto& albums = library->albums();
        for (int i = 0; i < kCredited; ++i)
            credits->record(albums[size_t(i * int(albums.size()) / kCredited)],
                            {{"Berta Banco", kPerson, {"contrabajo", "arreglos"}, {1, 2}, "Intérpretes"}});
        for (const Album& a : albums)
            if (a.title() == "Caja completa") boxSet = a;
        portraits = std::make_unique<ArtistPortraits>(
            [](const std::string&, ArtistPortraits::Answer answer) { answer(std::nullopt); }, Http::shared());
        artwork = std::make_unique<ArtworkStore>(root() + "/art");
        notes = std::make_unique<NotesStore>(root() + "/notes.json", rig->clock);
        later = std::make_unique<ListenLater>(root() + "/listen-later.json");
        playlists = std::make_unique<PlaylistStore>(root() + "/playlists.json", rig->clock);
    }

    PageContext context() {
        PageContext c;
        c.library = library.get();
        c.player = rig->player.get();
        c.info = info.get();
        c.credits = credits.get();
        c.portraits = portraits.get();
        c.artwork = artwork.get();
        c.notes = notes.get();
        c.clock = &rig->clock;
        c.actions.later = later.get();
        c.actions.playlists = playlists.get();
        c.actions.radio = &rig->radio;
        return c;
    }
};

World* world = nullptr;

// Builds the page, shows it at 1400 × 900, lets its layouts settle and paints what shows.
template <class Make>
void firstPaint(benchmark::State& state, Make make) {
    QImage canvas(1400, 900, QImage::Format_ARGB32_Premultiplied);
    double built = 0, shown = 0;
    for (auto _ : state) {
        const auto t0 = Clk::now();
        auto page = make();
        const auto t1 = Clk::now();
        page->resize(1400, 900);
        page->show();
        // The layouts settle before the first paint, as the event loop does
        // when it handles the posted layout requests ahead of the paint.
        for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto t2 = Clk::now();
        QPainter p(&canvas);
        page->render(&p);
        p.end();
        const auto t3 = Clk::now();
        built += std::chrono::duration<double>(t1 - t0).count();
        shown += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
        page.reset();
        QCoreApplication::processEvents();
    }
    state.counters["build_ms"] = 1000 * built / double(state.iterations());
    state.counters["show_ms"] = 1000 * shown / double(state.iterations());
}

void BM_ArtistPageCreditedPerson(benchmark::State& state) {
    firstPaint(state, [] { return std::make_unique<ArtistPage>(world->context(), "Berta Banco", kPerson); });
}

void BM_ArtistPageOwnAlbums(benchmark::State& state) {
    const std::string name = world->library->albums()[5000].artist();
    firstPaint(state, [&] { return std::make_unique<ArtistPage>(world->context(), name); });
}

void BM_AlbumPageBoxSet(benchmark::State& state) {
    firstPaint(state, [] { return std::make_unique<AlbumPage>(world->context(), world->boxSet); });
}

// The lists after the credits index changed: the folded names are kept.
void BM_ArtistListsAfterIndexChange(benchmark::State& state) {
    ArtistAlbums lists("Berta Banco", kPerson);
    int64_t revision = 0;
    lists.update(*world->library, *world->credits, revision);
    for (auto _ : state) benchmark::DoNotOptimize(lists.update(*world->library, *world->credits, ++revision));
}

// The same from scratch (a new library revision folds every artist again).
void BM_ArtistListsFromScratch(benchmark::State& state) {
    for (auto _ : state) {
        ArtistAlbums lists("Berta Banco", kPerson);
        benchmark::DoNotOptimize(lists.update(*world->library, *world->credits, 0));
    }
}

}  // namespace

BENCHMARK(BM_ArtistPageCreditedPerson)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtistPageOwnAlbums)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlbumPageBoxSet)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtistListsAfterIndexChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtistListsFromScratch)->Unit(benchmark::kMillisecond);

const bool hooked = quavel::bench::hook({
    .setUp =
        [] {
            quavel::WebCard::setAnimated(false);
            // As the program does at its start, before any page opens.
            quavel::Fonts::load();
            world = new World;
        },
    .report = [] { delete world; },
});
