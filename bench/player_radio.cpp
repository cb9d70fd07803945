// One radio pick over a library of 100,000 tracks in 10,000 albums, the pass
// that runs inside a tick when the last entry starts (target: tens of ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>

#include "Player/LibrarySource.h"
#include "Player/Radio.h"
#include "Records/AlbumKey.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

namespace {

using namespace quavel;

// Album number modulo 8 picks the entry, so album 50 gets index 2, "Jazz". Some entries pack two
// genres into one string with different separators, and some carry accents.
const char* const kGenres[] = {"Rock", "Pop; Rock", "Jazz", "Electrónica / House", "Clásica", "Hip Hop", "Folk", "Soul|Funk"};

class BenchLibrary : public LibrarySource {
public:
    BenchLibrary() {
        auto list = std::make_shared<std::vector<Track>>();
        list->reserve(100'000);
        for (int album = 0; album < 10'000; ++album)
            for (int n = 0; n < 10; ++n) {
                Track t;
                // The size is read before the push, so ids run from 1 to 100,000 and a track's id
                // is its index plus one.
                t.id = int64_t(list->size()) + 1;
                // Albums 50, 2050, 4050, 6050 and 8050 share "Artista 50"; as 2000 is a multiple
                // of 8, they share a genre too.
                t.artist = "Artista " + std::to_string(album % 2000);
                t.album = "Álbum " + std::to_string(album);
                t.path = "/música/" + t.artist + "/" + t.album + "/" + std::to_string(n) + ".flac";
                t.genre = kGenres[album % 8];
                t.year = 1960 + album % 60;
                t.duration = 200 + n;
                list->push_back(std::move(t));
            }
        for (int album = 0; album < 10'000; ++album) {
            // Relies on the loop above pushing ten tracks per album in order: album 50 owns
            // indices 500 to 509.
            const Track& first = (*list)[size_t(album) * 10];
            std::vector<uint32_t> indices;
            for (uint32_t n = 0; n < 10; ++n) indices.push_back(uint32_t(album) * 10 + n);
            albums_.emplace_back(albumKey(first), first.album, first.artist, first.year, list, std::move(indices));
        }
        // Moved last, because the loop above still reads the list and hands it to each album.
        tracks_ = std::move(list);
    }
    TrackList tracks() const override { return tracks_; }
    const std::vector<Album>& albums() const override { return albums_; }

private:
    TrackList tracks_;
    std::vector<Album> albums_;
};

void BM_RadioPick100k(benchmark::State& state) {
    const std::filesystem::path dir = quavel::test::makeTempDir("radio");
    Settings settings((dir / "settings.json").string());
    ManualClock clock;
    PlayStats stats((dir / "stats.json").string(), clock);
    Radio radio(settings, stats, clock, Random::system());
    BenchLibrary library;
    radio.setLibrary(&library);
    const auto tracks = library.tracks();
    // Indices 500 to 507 are the first eight tracks of album 50, so the seeds share one artist,
    // genre and year.
    std::vector<Track> seeds((*tracks).begin() + 500, (*tracks).begin() + 508);
    std::unordered_set<std::string> exclude;
    for (const Track& t : seeds) exclude.insert(t.path);
    size_t picked = 0;
    // Only the pick is timed; building the library, seeds and exclusions happens once, before the
    // loop.
    for (auto _ : state) picked = radio.pick(6, seeds, exclude).size();
    state.counters["picked"] = double(picked);
}
BENCHMARK(BM_RadioPick100k)->Unit(benchmark::kMillisecond);

}  // namespace
