// The JSON that every API client (the bridge, the phone) reads: which keys
// appear when, and numbers written exactly.

#include <gtest/gtest.h>

#include <limits>

#include "API/APIRoutes.h"
#include "Records/Album.h"
#include "Records/AlbumKey.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"
#include "support/TestEnvironment.h"

using namespace quavel;

namespace {

// Builds tracks, albums and player facts in memory, turns them into JSON with the APIRoutes
// functions and checks which keys appear and how the numbers are written. Most tests start from
// one lossless track made here and change the fields they are about. Track and status JSON also
// take play statistics, which come from a helper with its own file and a manual clock. Numbers
// that must be exact are compared as dumped text, since comparing doubles would not show how they
// are written.
Track flac(int64_t id, int64_t rate, int64_t bits) {
    Track t;
    t.id = id;
    t.path = "/music/Artist/Album/" + std::to_string(id) + ".flac";
    t.title = "T" + std::to_string(id);
    t.artist = "Artist";
    t.album = "Album";
    t.codec = "FLAC";
    t.sampleRate = rate;
    t.bitDepth = bits;
    t.channels = 2;
    t.lossless = true;
    t.duration = 61.005;
    return t;
}

// The clock stands before the statistics because members are built in the order they are declared,
// and the statistics are built with it.
struct Stats {
    ManualClock clock;
    PlayStats stats{test::makeTempDir("stats") + "/stats.json", clock};
};

// Gives the keys in the object's own iteration order; the lists they are compared with are
// alphabetical.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

}  // namespace

TEST(APIShapes, AlbumIdVectors) {
    EXPECT_EQ(APIRoutes::albumID(""), "cbf29ce484222325");
    EXPECT_EQ(APIRoutes::albumID("abc"), "e71fa2190541574b");
    // Fifteen digits where the other two have sixteen: a leading zero is not written. Padding the
    // id would change it for clients.
    EXPECT_EQ(APIRoutes::albumID("aa"), "89c4307b54596b7");
}

TEST(APIShapes, TwoDecimalNumbers) {
    // The stored binary value decides the rounding: 1.005 is held slightly below itself and gives
    // 1, and 2.675 gives 2.67 likewise. 0.125 is held exactly, and its tie goes to the even 0.12.
    // A small negative gives "0" and not "-0", and NaN and infinity, which JSON cannot express,
    // give "0".
    const std::pair<double, const char*> cases[] = {
        {0.125, "0.12"}, {2.675, "2.67"}, {245.678, "245.68"}, {1.5, "1.5"},  {3.0, "3"},
        {0.07, "0.07"},  {12.005, "12.01"}, {1.005, "1"},      {-0.001, "0"}, {-2.5, "-2.5"},
        {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(APIRoutes::n(value).dump(), text) << value;
}

TEST(APIShapes, PlainTrackHasTheTenKeysOnly) {
    Stats s;
    Track t = flac(5, 44100, 16);
    // Disc 1 is set and still adds no key; the next test shows that disc 2 does.
    t.discNo = 1;
    const Json j = APIRoutes::track(t, s.stats);
    EXPECT_EQ(keys(j), (std::vector<std::string>{"album", "album_id", "artist", "dsd", "duration", "format", "hires",
                                                 "id", "lossless", "title"}));
    EXPECT_EQ(j["duration"].dump(), "61.01");
}

TEST(APIShapes, OptionalTrackKeys) {
    Stats s;
    Track t = flac(6, 44100, 16);
    t.discNo = 2;
    t.year = 1999;
    t.genre = "Jazz";
    // Favorites and plays are looked up by the track's path, so they must be recorded under the
    // same path before the JSON is made.
    s.stats.toggleFavorite(t.path);
    s.stats.recordPlay(t.path);
    s.stats.recordPlay(t.path);
    const Json j = APIRoutes::track(t, s.stats);
    EXPECT_EQ(j["disc_no"], 2);
    // The track number was never set, so its key is left out instead of being sent as zero.
    EXPECT_FALSE(j.contains("track_no"));
    EXPECT_EQ(j["year"], 1999);
    EXPECT_EQ(j["genre"], "Jazz");
    EXPECT_EQ(j["favorite"], true);
    EXPECT_EQ(j["plays"], 2);
}

TEST(APIShapes, HiResRule) {
    // Either a high rate or a high bit depth is enough: 96000 Hz at 16 bits and 44100 Hz at 24
    // bits both count, 48000 Hz at 16 bits does not. DSD is left out in spite of its 2822400 Hz,
    // and so is a lossy track at 96000 Hz and 24 bits.
    Track alac = flac(1, 96000, 16);
    alac.codec = "ALAC";
    Track dsd = flac(2, 2822400, 1);
    dsd.isDSD = true;
    dsd.codec = "DSF";
    Track mp3 = flac(3, 96000, 24);
    mp3.lossless = false;
    const std::pair<Track, bool> cases[] = {
        {flac(4, 44100, 24), true}, {flac(5, 48000, 16), false}, {alac, true}, {dsd, false}, {mp3, false}};
    for (const auto& [t, hires] : cases) EXPECT_EQ(APIRoutes::isHiRes(t), hires) << t.id;
}

TEST(APIShapes, TrackAlbumIdIsItsAlbumsId) {
    Stats s;
    Track t = flac(1, 44100, 16);
    t.albumArtist = "The BAND";
    t.album = "Mixed Case";
    const Album album(albumKey(t), t.album, t.albumArtist, 0, std::vector<Track>{t});
    EXPECT_EQ(APIRoutes::track(t, s.stats)["album_id"], APIRoutes::albumJSON(album)["id"]);
    // The id is made from the lower-cased album artist, the separator 0x1f and the lower-cased
    // title. The escape ends before the m only because m is no hex digit; a title starting with a
    // to f would need the literal split.
    EXPECT_EQ(APIRoutes::track(t, s.stats)["album_id"], APIRoutes::albumID("the band\x1fmixed case"));
}

TEST(APIShapes, Albums) {
    // No tracks and year 0: totals are zero, the format is empty text, and genre and year have no
    // key.
    const Json empty = APIRoutes::albumJSON(Album("k", "Empty", "Nobody", 0, std::vector<Track>{}));
    EXPECT_EQ(empty["tracks"], 0);
    EXPECT_EQ(empty["duration"].dump(), "0");
    EXPECT_EQ(empty["format"], "");
    EXPECT_EQ(empty["hires"], false);
    EXPECT_EQ(empty["dsd"], false);
    EXPECT_FALSE(empty.contains("genre"));
    EXPECT_FALSE(empty.contains("year"));

    std::vector<Track> tracks = {flac(1, 44100, 16), flac(2, 96000, 24), flac(3, 44100, 16)};
    // Only the last track has a genre, so the album must look past the first one to find it.
    tracks[2].genre = "Rock";
    tracks[0].duration = 60.5;
    tracks[1].duration = 61.25;
    tracks[2].duration = 61.27;
    const Json j = APIRoutes::albumJSON(Album("k", "A", "B", 2001, tracks));
    EXPECT_EQ(j["genre"], "Rock");
    EXPECT_EQ(j["year"], 2001);
    EXPECT_EQ(j["tracks"], 3);
    // 60.5 + 61.25 + 61.27 = 183.02.
    EXPECT_EQ(j["duration"].dump(), "183.02");
    EXPECT_EQ(j["hires"], true);  // the best track
}

TEST(APIShapes, StatusStoppedWithEmptyQueue) {
    Stats s;
    APIRoutes::PlayerFacts facts;
    facts.volume = 0.125;
    const Json j = APIRoutes::status(facts, s.stats);
    EXPECT_EQ(j["state"], "stopped");
    EXPECT_EQ(j["queue_length"], 0);
    EXPECT_EQ(j["volume"], 13);  // halves away from zero
    EXPECT_EQ(j["repeat"], "off");
    EXPECT_EQ(j["volume_mode"], "device");
    for (const char* key :
         {"queue_index", "track", "source_format", "volume_db", "dsp", "replaygain_db", "last_error", "loading"})
        EXPECT_FALSE(j.contains(key)) << key;
    // With no output open, only the settings and an empty device name are sent; the rates and bits
    // have no keys.
    EXPECT_EQ(keys(j["output"]), (std::vector<std::string>{"auto_rate", "device", "exclusive_setting"}));
    EXPECT_EQ(j["output"]["device"], "");
    EXPECT_EQ(j["signal_path"], (Json{{"verdict", "idle"}, {"notes", Json::array()}}));
}

// What the player shows while the output is waited for is in the status:
// before, the API said "stopped" (or the old track "playing") meanwhile. The
// state says that it waits, whether the track stands on the output (it plays
// on by itself) or a Next waits for it; paused, it waits for nothing.
TEST(APIShapes, StatusCarriesWhatIsShownWhileTheOutputIsWaitedFor) {
    Stats s;
    struct Case {
        bool playing, paused;
        const char* state;
    };
    for (const Case& c : {Case{true, false, "waiting"}, Case{false, false, "waiting"}, Case{true, true, "paused"},
                          Case{false, true, "stopped"}}) {
        APIRoutes::PlayerFacts facts;
        facts.snapshot.loading = "Esperando a la salida «DAC»…";
        facts.snapshot.awaitingDevice = true;
        facts.snapshot.playing = c.playing;
        facts.snapshot.paused = c.paused;
        const Json j = APIRoutes::status(facts, s.stats);
        EXPECT_EQ(j["loading"], "Esperando a la salida «DAC»…");
        // The two flags are printed side by side, so "10" names the case that is playing and not
        // paused.
        EXPECT_EQ(j["state"], c.state) << c.playing << c.paused;
    }
}

TEST(APIShapes, StatusPausedKeepsTheOutputRates) {
    Stats s;
    APIRoutes::PlayerFacts facts;
    // Both flags are set together here: paused wins over playing in the reported state.
    facts.snapshot.playing = true;
    facts.snapshot.paused = true;
    facts.snapshot.index = 2;
    facts.snapshot.output.deviceName = "DAC";
    facts.snapshot.output.deviceUID = "hw:CARD=D,DEV=0";
    facts.snapshot.output.transport = "USB";
    // The fraction is there to show that the rate is cut to a whole number, 96000, and not rounded
    // up to 96001.
    facts.snapshot.output.streamRate = 96000.7;
    facts.snapshot.output.deviceRate = 96000;
    facts.snapshot.output.physicalBits = 24;
    facts.snapshot.output.isDoP = true;
    facts.snapshot.replayGainDB = -6.5;
    facts.snapshot.dspActive = {"EQ"};
    facts.currentTrack = flac(9, 96000, 24);
    // An empty error text counts as no error, so its key must be missing below.
    facts.lastError = "";
    facts.volumeDB = -12.345;
    const Json j = APIRoutes::status(facts, s.stats);
    EXPECT_EQ(j["state"], "paused");
    EXPECT_EQ(j["queue_index"], 2);
    EXPECT_EQ(j["track"]["id"], 9);
    EXPECT_EQ(j["output"]["stream_rate"], 96000);
    EXPECT_EQ(j["output"]["device_rate"], 96000);
    EXPECT_EQ(j["output"]["bits"], 24);
    EXPECT_EQ(j["output"]["dop"], true);
    EXPECT_EQ(j["output"]["exclusive"], false);
    EXPECT_EQ(j["output"]["device"], "DAC");
    EXPECT_EQ(j["replaygain_db"].dump(), "-6.5");
    EXPECT_EQ(j["volume_db"].dump(), "-12.35");
    EXPECT_EQ(j["dsp"], Json::array({"EQ"}));
    EXPECT_FALSE(j.contains("last_error"));
}
