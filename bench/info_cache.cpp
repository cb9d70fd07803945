// Costs of the online information services where they do not wait on the
// network: a lyrics cache hit and an artist sheet cache hit (file read and
// decode, target under 5 ms), and gathering the credits of a 200-track
// release with 10,000 relations in one pass (target under 20 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Info/CreditsBuilder.h"
#include "Info/LyricsService.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Info/InfoOrigins.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

std::string tempDir(const char* name) {
    return quavel::test::makeTempDir(name);
}

}  // namespace

// Writes one entry straight into the cache folder the service was given, then times lookups of the
// same track. The track's path names a file that is not created here.
static void BM_LyricsCacheHit(benchmark::State& state) {
    const std::string dir = tempDir("lyrics");
    Settings settings(dir + "/settings.json");
    LyricsService service({Http::shared(), Clock::system(), settings, dir + "/cache", nullptr});
    Track track;
    track.path = dir + "/missing.flac";
    track.artist = "Artista";
    track.title = "Canción";
    track.duration = 241;
    std::string lrc;
    for (int i = 0; i < 60; ++i) lrc += "[0" + std::to_string(i / 60) + ":" + std::to_string(10 + i % 50) + ".00]línea " + std::to_string(i) + "\n";
    // Dereferenced without a check, so the text built above must stay something Lyrics::from
    // accepts.
    Lyrics lyrics = *Lyrics::from(lrc, "LRCLIB");
    OrderedJson entry = {{"lyrics", lyricsToJson(lyrics)}, {"checked", "2026-12-10T20:00:00Z"}};
    // The key comes from the same Track that the loop looks up, so its fields have to be filled in
    // before this line.
    InfoCache(dir + "/cache", Clock::system()).write(LyricsService::key(track), entry);
    for (auto _ : state) benchmark::DoNotOptimize(service.lookupNow(track, false));
}
BENCHMARK(BM_LyricsCacheHit)->Unit(benchmark::kMicrosecond);

// Stores a sheet through the service itself, then times reading it back by name. The client's
// callback holds settings by reference, so settings is declared first and outlives it.
static void BM_ArtistSheetCacheHit(benchmark::State& state) {
    const std::string dir = tempDir("sheet");
    Settings settings(dir + "/settings.json");
    MusicBrainzClient client({Http::shared(), Clock::system(), [&settings] { return InfoOrigins::from(settings); }});
    MusicInfoService service({Http::shared(), client, Clock::system(), settings, dir + "/info"});
    ArtistInfo info;
    info.name = "Banda";
    info.mbid = "11111111-1111-4111-8111-111111111111";
    info.type = "Group";
    for (int i = 0; i < 6; ++i) info.members.push_back({"Miembro " + std::to_string(i), "1970", {}, {"guitar", "vocals"}, true});
    info.genres = {"Rock", "Pop"};
    info.bio = std::string(3000, 'x');
    // The key carries the current language and the artist's name. The name must match the one
    // given to artistNow below, or the loop would not be timing a hit.
    service.store(Loc::language() + ":artist:Banda", artistInfoToJson(info));
    for (auto _ : state) benchmark::DoNotOptimize(service.artistNow("Banda", false));
}
BENCHMARK(BM_ArtistSheetCacheHit)->Unit(benchmark::kMicrosecond);

static void BM_CreditsGather(benchmark::State& state) {
    // 200 tracks; 50 relations each (10,000), half of them through works.
    const char* types[] = {"instrument", "vocal", "producer", "mix", "engineer"};
    Json tracks = Json::array();
    for (int t = 0; t < 200; ++t) {
        Json relations = Json::array(), work = Json::array();
        for (int r = 0; r < 50; ++r) {
            // 13 shares no factor with 300, so the 50 people of one track are all different, while
            // the shift of 7 per track makes them recur across the release: track 0 has person 13
            // at r = 1, track 1 has person 20 there.
            const int person = (t * 7 + r * 13) % 300;
            Json relation = {{"target-type", "artist"},
                             {"type", types[r % 5]},
                             {"attributes", Json::array({"electric guitar"})},
                             {"artist", {{"id", "id-" + std::to_string(person)}, {"name", "Person " + std::to_string(person)}}}};
            (r % 2 ? work : relations).push_back(std::move(relation));
        }
        // The 25 relations with odd r hang from a single work, which is itself one more entry
        // beside the 25 direct ones.
        relations.push_back({{"target-type", "work"}, {"work", {{"relations", work}}}});
        tracks.push_back({{"recording", {{"relations", relations}}}});
    }
    const Json release = {{"media", Json::array({{{"tracks", tracks}}})}};
    for (auto _ : state) benchmark::DoNotOptimize(CreditsBuilder::gather(release));
    // Written by hand as 200 × 50, artist relations only; it has to follow the loop limits above
    // if they change.
    state.counters["relations"] = 10000;
}
BENCHMARK(BM_CreditsGather)->Unit(benchmark::kMillisecond);
