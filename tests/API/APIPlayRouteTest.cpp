// The play and playlist routes over a small library built in the test, a real
// Player on a scripted engine and a playlist store in a temporary folder.

#include <gtest/gtest.h>

#include <map>

#include "API/APIRoutes.h"
#include "Engine/DecodeError.h"
#include "Engine/DecoderFactory.h"
#include "Player/PlayerHarness.h"
#include "Stores/PlaylistStore.h"
#include "Stores/PlayStats.h"
#include "support/ScopedLanguage.h"

using namespace quavel;
using test::makeTrack;
using test::PlayerHarness;

namespace {

// A Random that always draws the last choice, so a shuffle reverses the list.
struct Reversing : Random {
    // Both draws are constants, so a shuffle in these tests gives the same order on every run.
    double unit() override { return 0; }
    uint64_t below(uint64_t) override { return 0; }
};

// Member order matters: members are built in the order declared, and albums and index read tracks,
// while player and store need h. The lambdas in sources capture this, so a Fixture must stay where
// it was built; a copy or a move would leave them pointing at the old object.
struct Fixture {
    TrackList tracks;
    std::vector<Album> albums;
    SearchIndex index;
    std::map<std::string, Track> byPath;
    APIRoutes::TrackSources sources;
    PlayerHarness h;
    Player& player = h.start();
    PlaylistStore store{h.dir + "/playlists.json", h.clock};
    Reversing random;

    explicit Fixture(std::vector<Track> list)
        : tracks(std::make_shared<const std::vector<Track>>(std::move(list))),
          albums(LibraryQueries::groupAlbums(tracks)),
          index(tracks),
          sources{*tracks, albums, LibraryQueries::artists(albums),
                  [this](std::string_view q, std::optional<SmartList> smart) {
                      // Reads the play statistics and the clock at call time, so a smart list
                      // reflects the state when the request is made, not when the fixture was
                      // built.
                      return LibraryQueries::filteredTracks(index, q, smart, *h.stats, h.clock.now());
                  },
                  [this](const std::string& path) -> std::optional<Track> {
                      // A path outside the library gives nullopt, which is how a playlist entry
                      // whose file has gone is told apart from a known one.
                      const auto it = byPath.find(path);
                      return it == byPath.end() ? std::nullopt : std::optional(it->second);
                  }} {
        // Filled after sources is built, which works because the lookup reads byPath when it is
        // called. For a repeated path emplace keeps the first track.
        for (const Track& t : *tracks) byPath.emplace(t.path, t);
    }
    APIRoutes::Result play(const Json& body) {
        return APIRoutes::play(player, sources, store, *h.radio, random, body);
    }
    // Gives the id in the text form the routes take, for the first album with exactly this title.
    // A title that matches nothing yields an empty string, not a test failure, so spell it as
    // library() does.
    std::string album(const std::string& title) const {
        for (const Album& a : albums)
            if (a.title() == title) return APIRoutes::albumID(a.id());
        return "";
    }
};

// Keeps order and duplicates, so comparing the result checks the exact sequence of a queue.
std::vector<int64_t> ids(const std::vector<Track>& tracks) {
    std::vector<int64_t> out;
    for (const Track& t : tracks) out.push_back(t.id);
    return out;
}

// Two artists sharing a word, one album each; a third with albums out of year order.
std::vector<Track> library() {
    // The track with id n sits at index n - 1, which the tests rely on when they write
    // (*f.tracks)[3] for id 4. The albums of "Héroes" are from 1971, 1965 and 1969 in that order,
    // so playing the artist by year must give 5, 6, 7, 4.
    return {makeTrack(1, "Los Planetas", "Super 8", "", 1994),      makeTrack(2, "Los Planetas", "Super 8", "", 1994),
            makeTrack(3, "Planetas Unidos", "Unidos", "", 2001),    makeTrack(4, "Héroes", "Setenta y uno", "", 1971),
            makeTrack(5, "Héroes", "Sesenta y cinco", "", 1965),   makeTrack(6, "Héroes", "Sesenta y nueve", "", 1969),
            makeTrack(7, "Héroes", "Sesenta y nueve", "", 1969)};
}

}  // namespace

TEST(APIPlayRoute, ChoosesTheFirstSourceThatApplies) {
    struct Case {
        const char* name;
        Json body;
        int code;
        std::vector<int64_t> queue;  // the player's queue afterwards
        std::string source;
    };
    // One fixture serves all the cases, so the loop has to reset the queue before each request.
    Fixture f(library());
    const std::string super8 = f.album("Super 8");
    // In the first row 3, "1", 3, "x", 99 becomes 3, 1, 3: a number in text is read, a repeat is
    // kept, and what is no number or not in the library is dropped. An empty id array or an album
    // id of the wrong type counts as absent and the next source is tried, but a list of unknown
    // ids ends in 404. An empty playlist_id still hides the playlist name, hence 400 and not 404.
    const Case cases[] = {
        {"IdsBeforeAlbum", {{"track_ids", {3, "1", 3, "x", 99}}, {"album_id", super8}}, 200, {3, 1, 3}, "pistas"},
        {"EmptyIdsIsAbsent", {{"track_ids", Json::array()}, {"album_id", super8}}, 200, {1, 2}, "álbum Super 8 \u2014 Los Planetas"},
        {"NoIdInLibrary", {{"track_ids", {99}}}, 404, {}, ""},
        {"UnknownAlbum", {{"album_id", "ffff"}}, 404, {}, ""},
        {"AlbumAsNumberIsAbsent", {{"album_id", 5}, {"artist", "HEROES"}}, 200, {5, 6, 7, 4}, "artista Héroes"},
        {"WordInTwoArtists", {{"artist", "planetas"}}, 200, {1, 2, 3}, "artista Los Planetas, Planetas Unidos"},
        {"ExactNameWins", {{"artist", "LOS planetas"}}, 200, {1, 2}, "artista Los Planetas"},
        {"NoArtist", {{"artist", "nadie"}}, 404, {}, ""},
        {"Query", {{"query", "unidos"}}, 200, {3}, "búsqueda «unidos»"},
        {"UnknownPlaylist", {{"playlist", "nada"}}, 404, {}, ""},
        {"EmptyPlaylistIdHidesPlaylist", {{"playlist_id", ""}, {"playlist", "nada"}}, 400, {}, ""},
        {"SmartListCaseMatters", {{"smartlist", "HIRES"}}, 400, {}, ""},
        {"Nothing", Json::object(), 400, {}, ""},
    };
    for (const Case& c : cases) {
        // Leaves a queue no case can produce, since id 50 is not in the library; a refused request
        // must leave it as it is.
        f.player.play({makeTrack(50, "Antes", "Antes")}, 0);
        const auto r = f.play(c.body);
        EXPECT_EQ(r.code, c.code) << c.name << " " << r.body.dump();
        EXPECT_EQ(r.withStatus, c.code == 200) << c.name;
        if (c.code != 200) {
            EXPECT_EQ(ids(f.player.queue()), std::vector<int64_t>{50}) << c.name;
            // An error body has no source, count or first entry to compare.
            continue;
        }
        EXPECT_EQ(ids(f.player.queue()), c.queue) << c.name;
        EXPECT_EQ(r.body["source"], c.source) << c.name;
        // Counts queue entries, not distinct tracks: 3, 1, 3 answers 3.
        EXPECT_EQ(r.body["count"], c.queue.size()) << c.name;
        EXPECT_EQ(r.body["first"]["id"], c.queue.front()) << c.name;
    }
    // The name after "artista" is blank because the text is made from the artists that matched,
    // and none did.
    EXPECT_EQ(f.play({{"artist", "nadie"}}).body["error"], "No hay pistas que coincidan (artista )");
    EXPECT_EQ(f.play({{"playlist", "nada"}}).body["error"], "Lista no encontrada: nada");
    // Empty braces make a null Json here, not an empty object, so this also covers a request whose
    // body is no object at all.
    EXPECT_EQ(f.play({}).body["error"], "Indica track_ids, album_id, artist, query, playlist_id o smartlist");
}

TEST(APIPlayRoute, AnArtistPlaysTheirOwnSongsOfACompilation) {
    // "Varios" holds a song of Kai's and one of Bruno's, who has a record of his own.
    std::vector<Track> list{makeTrack(1, "Kai", "Éxitos", "", 1990), makeTrack(2, "Bruno", "Éxitos", "", 1990),
                            makeTrack(3, "Bruno", "Solo", "", 2000), makeTrack(4, "Bruno", "Solo", "", 2000)};
    // Without a common album artist the two songs would not belong to an album of "Varios", and
    // the last case would have nothing to find.
    for (Track& t : list)
        if (t.album == "Éxitos") t.albumArtist = "Varios";
    Fixture f(list);
    // Kai gets song 1 alone, not the whole compilation. Bruno gets his song from it and then his
    // own record, 1990 before 2000: 2, 3, 4. Asking for the album artist gives the full
    // compilation, 1 and 2.
    for (const auto& [artist, queue] : std::vector<std::pair<std::string, std::vector<int64_t>>>{
             {"Kai", {1}}, {"Bruno", {2, 3, 4}}, {"Varios", {1, 2}}}) {
        EXPECT_EQ(f.play({{"artist", artist}}).code, 200) << artist;
        EXPECT_EQ(ids(f.player.queue()), queue) << artist;
    }
}

TEST(APIPlayRoute, StartTrackAndShuffle) {
    Fixture f(library());
    // The album holds 6 and 7, so the start track is its second entry.
    const Json body = {{"album_id", f.album("Sesenta y nueve")}, {"start_track_id", 7}};
    auto r = f.play(body);
    EXPECT_EQ(r.body["first"]["id"], 7);
    // Without shuffle the album order stays and playback starts inside it, at index 1 and position
    // 0.
    EXPECT_EQ(f.h.engine->commands.back(), CoreCommand::play(1, 0));
    Json shuffled = body;
    // The flag is accepted as a word too, not just as a JSON boolean.
    shuffled["shuffle"] = "yes";
    r = f.play(shuffled);
    // With shuffle the start track is moved to the front, so the same request now plays index 0.
    EXPECT_EQ(ids(f.player.queue()), (std::vector<int64_t>{7, 6}));
    EXPECT_EQ(r.body["first"]["id"], 7);
    EXPECT_EQ(f.h.engine->commands.back(), CoreCommand::play(0, 0));
}

TEST(APIPlayRoute, ModesAndRadio) {
    struct Case {
        const char* name;
        Json body;
        std::vector<int64_t> queue;
        std::string mode;
        bool waits;
        // Tracks taken from the request, not the length of the queue: enqueueing one track behind
        // two others answers 1.
        int64_t count;
    };
    // The mode is compared and echoed in lower case. An unknown word plays at once and is echoed
    // as given, while a mode that is not text is answered as "now". Radio takes precedence over
    // the mode, so "queue" is ignored there, and it keeps at most three seeds: 4, 5, 6, 7 becomes
    // 4, 5, 6.
    const Case cases[] = {
        {"QueueInCapitals", {{"track_ids", {1, 2}}, {"mode", "QUEUE"}}, {50, 51, 1, 2}, "queue", false, 2},
        {"Enqueue", {{"track_ids", {1}}, {"mode", "enqueue"}}, {50, 51, 1}, "enqueue", false, 1},
        {"Next", {{"track_ids", {1}}, {"mode", "Next"}}, {50, 1, 51}, "next", true, 1},
        {"OtherWordPlaysNow", {{"track_ids", {1}}, {"mode", "Ahora"}}, {1}, "ahora", true, 1},
        {"ModeNumberIsNow", {{"track_ids", {1}}, {"mode", 3}}, {1}, "now", true, 1},
        {"RadioOneSeed", {{"track_ids", {4}}, {"radio", true}, {"mode", "queue"}}, {4}, "radio", true, 1},
        {"RadioThreeSeeds", {{"track_ids", {4, 5, 6, 7}}, {"radio", 1}}, {4, 5, 6}, "radio", true, 3},
    };
    for (const Case& c : cases) {
        Fixture f(library());
        f.player.play({makeTrack(50, "A", "A"), makeTrack(51, "B", "B")}, 0);
        // Makes track 50 the playing entry, so "next" has a place to insert after: 50, 1, 51.
        f.h.tick(PlayerHarness::playing(0, 5));
        // Drops the commands of the setup, so that those left come from the request alone.
        f.h.engine->commands.clear();
        const auto r = f.play(c.body);
        ASSERT_EQ(r.code, 200) << c.name;
        EXPECT_EQ(ids(f.player.queue()), c.queue) << c.name;
        EXPECT_EQ(r.body["mode"], c.mode) << c.name;
        EXPECT_EQ(r.body["count"], c.count) << c.name;
        EXPECT_EQ(r.withStatus, true) << c.name;
        EXPECT_EQ(r.waitPlaying, c.waits) << c.name;
        if (!c.waits) {
            EXPECT_TRUE(f.h.engine->commands.empty()) << c.name;  // playback not interrupted
        }
    }
}

TEST(APIPlayRoute, SearchHandsOverAtMostFiveHundred) {
    std::vector<Track> many;
    // Integer division spreads the tracks over many albums: 1 to 19 go to "Coro 0", 20 to 39 to
    // "Coro 1", and so on up to "Coro 40". The query matches all 800, well over the limit.
    for (int i = 1; i <= 800; ++i) many.push_back(makeTrack(i, "Coro", "Coro " + std::to_string(i / 20)));
    Fixture f(std::move(many));
    for (const Json& body : {Json{{"query", "coro"}}, Json{{"smartlist", "played"}}}) {
        const auto r = f.play(body);
        if (body.contains("smartlist")) {
            EXPECT_EQ(r.code, 404);  // nothing played yet
            continue;
        }
        EXPECT_EQ(r.body["count"], 500);
        EXPECT_EQ(f.player.queue().size(), 500u);
    }
}

TEST(APIPlayRoute, PlaysAPlaylistByNameOrId) {
    Fixture f(library());
    // The middle path is not in the library, so playing the list must skip it and answer a count
    // of 2.
    const Playlist mix = f.store.create("Mezcla", {f.byPath.begin()->first, "/gone.flac", (*f.tracks)[3].path});
    // This list's name is the other list's id. Looking that text up must still find "Mezcla",
    // because ids are tried before names.
    const Playlist other = f.store.create(mix.id.text(), {(*f.tracks)[0].path});
    for (const Json& body : {Json{{"playlist_id", mix.id.text()}}, Json{{"playlist", "MEZCLA"}}}) {
        const auto r = f.play(body);
        ASSERT_EQ(r.code, 200) << body.dump();
        EXPECT_EQ(r.body["source"], "lista Mezcla");
        EXPECT_EQ(r.body["count"], 2);
    }
    EXPECT_EQ(APIRoutes::findPlaylist(f.store, mix.id.text())->id, mix.id);
    (void)other;
}

TEST(APIPlaylistRoutes, ListsWithResolvedAndMissingCounts) {
    Fixture f(library());
    // An empty store still answers the key, with an empty array.
    EXPECT_EQ(APIRoutes::playlists(f.store.snapshot(), *f.tracks).body, (Json{{"playlists", Json::array()}}));
    const Playlist p = f.store.create("Viaje", {(*f.tracks)[0].path, "/gone.flac", (*f.tracks)[1].path});
    const Json rows = APIRoutes::playlists(f.store.snapshot(), *f.tracks).body["playlists"];
    // The two tracks found last 400 s together, 6.67 minutes, which rounds to 7. The missing entry
    // adds nothing to the duration and is left out of "tracks".
    EXPECT_EQ(rows, (Json::array({{{"playlist_id", p.id.text()}, {"name", "Viaje"}, {"tracks", 2}, {"missing", 1},
                                    {"duration_min", 7}}})));  // 400 s
}

TEST(APIPlaylistRoutes, FindPrefersIdThenExactNameThenPart) {
    Fixture f(library());
    // Created first and containing the searched words, so a search that took the first partial
    // match would return it instead of the exact name.
    const Playlist longer = f.store.create("Rock clásico y más", {});
    const Playlist exact = f.store.create("Rock Clasico", {});
    const Playlist named = f.store.create(longer.id.text(), {});
    EXPECT_EQ(APIRoutes::findPlaylist(f.store, longer.id.text())->id, longer.id);
    // Equal to the second list's name once case and accents are ignored, which beats the partial
    // match in the first.
    EXPECT_EQ(APIRoutes::findPlaylist(f.store, "rock clásico")->id, exact.id);
    EXPECT_EQ(APIRoutes::findPlaylist(f.store, "MÁS")->id, longer.id);
    EXPECT_FALSE(APIRoutes::findPlaylist(f.store, "jazz"));
    (void)named;
}

TEST(APIPlaylistRoutes, Add) {
    struct Case {
        const char* name;
        Json body;
        int code;
        bool created;
        int64_t added;
    };
    Fixture f(library());
    // The cases share this store and build on each other, so their order decides the final
    // contents checked after the loop.
    const Playlist p = f.store.create("Viaje", {});
    // As when playing, ids come before the album, and ids that match nothing do not fall back to
    // it. Here 2, 2, "x" adds two entries, so repeats are kept. Finding no tracks is a 400,
    // whereas having no list to add to is a 404. The empty playlist_id hides "Viaje" even though
    // that list exists.
    const Case cases[] = {
        {"IdsBeforeAlbum", {{"track_ids", {2, 2, "x"}}, {"album_id", f.album("Unidos")}, {"playlist", "viaje"}}, 200, false, 2},
        {"NoIdMatchesAlbumUnread", {{"track_ids", {99}}, {"album_id", f.album("Unidos")}, {"playlist", "viaje"}}, 400, false, 0},
        {"Album", {{"album_id", f.album("Super 8")}, {"playlist_id", p.id.text()}}, 200, false, 2},
        {"UnknownAlbum", {{"album_id", "0"}, {"playlist", "viaje"}}, 400, false, 0},
        {"Creates", {{"track_ids", {1}}, {"playlist", "Nueva"}}, 200, true, 1},
        {"CreateFalse", {{"track_ids", {1}}, {"playlist", "Otra"}, {"create", false}}, 404, false, 0},
        {"NoTarget", {{"track_ids", {1}}, {"playlist_id", ""}, {"playlist", "Viaje"}}, 404, false, 0},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so a refused request that still created a list would show.
        const size_t before = f.store.lists().size();
        const auto r = APIRoutes::addToPlaylist(f.sources, f.store, c.body);
        EXPECT_EQ(r.code, c.code) << c.name << " " << r.body.dump();
        EXPECT_FALSE(r.withStatus) << c.name;
        EXPECT_EQ(f.store.lists().size(), before + (c.created ? 1 : 0)) << c.name;
        if (c.code != 200) continue;
        EXPECT_EQ(r.body["added"], c.added) << c.name;
        // The key is present just when a list was made; it is not sent as false.
        EXPECT_EQ(r.body.contains("created"), c.created) << c.name;
    }
    // Track 2 twice from the first case, then tracks 1 and 2 from the album. The refused cases in
    // between left no trace.
    EXPECT_EQ(f.store.list(p.id)->paths, (std::vector<std::string>{(*f.tracks)[1].path, (*f.tracks)[1].path,
                                                                   (*f.tracks)[0].path, (*f.tracks)[1].path}));
    EXPECT_EQ(f.store.lists().back().name, "Nueva");
    EXPECT_EQ(f.store.lists().back().paths, std::vector<std::string>{(*f.tracks)[0].path});
}

// An entry the engine cannot open (Opus): the status's "last_error" says why
// while the main window's banner shows it, and no longer once the banner has
// gone (its 8 s, or its close button): a fault long gone is not reported. The
// engine's same report polled again does not bring it back; a new one does.
TEST(APIPlayRoute, AnEntryThatCannotPlaySaysWhyUntilTheBannerHasGone) {
    // The expected reason is compared as English text, so the language must be set before the
    // decoder builds its message.
    test::ScopedLanguage english{"en"};
    Track opus = makeTrack(1, "Artista", "Disco");
    opus.path = "/music/a.opus";
    Fixture f({opus});
    std::string why;
    // Opens the same path directly to obtain the real wording. If nothing were thrown, why would
    // stay empty and the assertion below would stop the test.
    try {
        DecoderFactory::open(opus.path, DSDOutputMode::dop, 0, nullptr);
    } catch (const DecodeError& e) {
        why = opus.displayTitle() + ": " + e.what();
    }
    ASSERT_NE(why.find("Opus is not supported"), std::string::npos) << why;

    ASSERT_EQ(f.play({{"track_ids", {1}}}).code, 200);
    CoreStatus refused;  // as the engine answers after the open failed
    refused.error = why;
    // The serial identifies a report, so that the same one polled twice can be told from a second
    // failure with the same text.
    refused.errorSerial = 1;
    f.h.tick(refused);
    // The empty default turns an absent key into a failed comparison instead of an exception.
    EXPECT_EQ(APIRoutes::status(f.player).value("last_error", ""), why);
    f.player.setLastError(std::nullopt);  // the banner's 8 s, or its close button
    EXPECT_FALSE(APIRoutes::status(f.player).contains("last_error"));
    // Serial 1 again: already seen and dismissed, so it must not return.
    f.h.tick(refused);
    EXPECT_FALSE(APIRoutes::status(f.player).contains("last_error"));
    // The text is unchanged; the new serial alone makes this a new failure.
    refused.errorSerial = 2;
    f.h.tick(refused);
    EXPECT_EQ(APIRoutes::status(f.player).value("last_error", ""), why);
}
