// The track menu's entries for one and for several tracks, each entry's
// effect on the real player and stores, the shuffled play, and the
// add-to-playlist menu's names and entries.

#include <QTest>

#include <algorithm>
#include <deque>

#include "PagesHarness.h"
#include "Platform/Random.h"
#include "Stores/PlaylistStore.h"
#include "UI/Pages/TrackActions.h"
#include "UI/Playlists/AddToPlaylistMenu.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

struct TrackActionsTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    std::vector<Track> all() const { return library->tracks(); }
};

TEST_F(TrackActionsTest, OneTrackAddsTheRevealEntry) {
    QMenu several, one;
    TrackActions::populate(several, all(), context().targets());
    TrackActions::populate(one, {all().front()}, context().targets());
    const std::vector<std::string> common = {"Reproducir", "Reproducir a continuación", "Añadir a la cola",
                                             "▸ Añadir a lista", "Iniciar radio", "—", "Reproducir en aleatorio"};
    EXPECT_EQ(entries(several), common);
    auto single = common;
    single.insert(single.end(), {"—", "Mostrar en el gestor de archivos"});
    EXPECT_EQ(entries(one), single);
    entry(one, "Mostrar en el gestor de archivos")->trigger();
    EXPECT_EQ(revealed, std::vector<std::string>{all().front().path});
}

TEST_F(TrackActionsTest, EntriesActOnTheGivenTracksInOrder) {
    const auto tracks = all();
    const std::vector<Track> two = {tracks[2], tracks[0]};
    QMenu menu;
    TrackActions::populate(menu, two, context().targets());
    entry(menu, "Reproducir")->trigger();
    EXPECT_EQ(player->queue(), two);
    entry(menu, "Añadir a la cola")->trigger();
    EXPECT_EQ(player->queue().size(), 4u);
    EXPECT_EQ(player->queue()[3], tracks[0]);
    player->play({tracks[1]}, 0);
    playerHarness.tick(test::PlayerHarness::playing(0, 1));
    entry(menu, "Reproducir a continuación")->trigger();
    EXPECT_EQ(player->queue(), (std::vector<Track>{tracks[1], tracks[2], tracks[0]}));
    entry(menu, "Iniciar radio")->trigger();
    EXPECT_TRUE(playerHarness.radio->enabled());
    EXPECT_EQ(player->queue().front(), tracks[2]);
}

TEST_F(TrackActionsTest, ShuffledPlayIsAPermutationWithShuffleOff) {
    const auto tracks = all();
    // Fisher–Yates draws from the last position down: 0.0 picks the first each time.
    playerHarness.random.units = {0.0, 0.0, 0.0};
    QMenu menu;
    TrackActions::populate(menu, tracks, context().targets());
    entry(menu, "Reproducir en aleatorio")->trigger();
    EXPECT_FALSE(player->shuffle());
    auto played = player->queue();
    EXPECT_NE(played, tracks);
    EXPECT_EQ(played.front(), tracks[1]);
    auto sortedPlayed = played, sortedGiven = tracks;
    auto byId = [](const Track& a, const Track& b) { return a.id < b.id; };
    std::sort(sortedPlayed.begin(), sortedPlayed.end(), byId);
    std::sort(sortedGiven.begin(), sortedGiven.end(), byId);
    EXPECT_EQ(sortedPlayed, sortedGiven);
}

Track tagged(const std::string& path, const std::string& album) {
    Track t;
    t.path = path;
    t.album = album;
    return t;
}

// A shuffle never gives the tracks back in their own order: drawn on the
// system's generator, two tracks come swapped every time; a draw that left
// three in place is made again, and a generator that keeps drawing that order
// gets it turned by one.
TEST_F(TrackActionsTest, AShuffleNeverKeepsTheTracksInTheirOwnOrder) {
    const auto ids = [](const std::vector<Track>& tracks) {
        std::vector<int64_t> out;
        for (const Track& t : tracks) out.push_back(t.id);
        return out;
    };
    const std::vector<Track> two = test::numberedTracks(2), three = test::numberedTracks(3);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ids(TrackActions::shuffled(two, Random::system())), (std::vector<int64_t>{2, 1})) << i;
    // Fisher–Yates draws from the last position down: 0.9 keeps the third and
    // then the second where they are.
    const struct {
        std::deque<double> units;
        double fallback;
        std::vector<int64_t> order;
    } cases[] = {
        {{0.9, 0.9, 0.0, 0.0}, 0.0, {2, 3, 1}},  // the second draw
        {{}, 0.9, {2, 3, 1}},                    // never another: turned by one
        {{0.0, 0.9}, 0.9, {3, 2, 1}},            // the first draw
    };
    for (const auto& c : cases) {
        test::ScriptedRandom random;
        random.units = c.units;
        random.fallback = c.fallback;
        EXPECT_EQ(ids(TrackActions::shuffled(three, random)), c.order);
    }
    EXPECT_EQ(ids(TrackActions::shuffled(test::numberedTracks(1), Random::system())), std::vector<int64_t>{1});
}

TEST_F(TrackActionsTest, NewPlaylistNames) {
    struct Row {
        std::vector<Track> tracks;
        std::string name;
    } rows[] = {
        {{tagged("/M/a/1.flac", "Mar de fondo"), tagged("/M/a/2.flac", "Mar de fondo")}, "Mar de fondo"},
        {{tagged("/M/a/1.flac", "Mar de fondo"), tagged("/M/b/1.flac", "Luz norte")}, "Lista nueva"},
        {{tagged("/M/Live 1999/1.flac", "")}, "Live 1999"},
        {{tagged("/M/Live 1999/1.flac", ""), tagged("/M/x/2.flac", "Live 1999")}, "Live 1999"},
        {{tagged("/M/a/1.flac", "Luz norte"), tagged("/M/a/2.flac", "luz norte")}, "Lista nueva"},
        {{}, "Lista nueva"},
    };
    for (const Row& r : rows) EXPECT_EQ(AddToPlaylistMenu::newListName(r.tracks), r.name);
}

TEST_F(TrackActionsTest, PlaylistEntriesFollowTheStore) {
    const auto tracks = all();
    AddToPlaylistMenu menu(playlists, {tracks[0]});
    EXPECT_EQ(entries(menu), std::vector<std::string>{"Lista nueva"});
    playlists.create("Viaje", {});
    playlists.create("Cena", {tracks[0].path});
    emit menu.aboutToShow();
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"Lista nueva", "—", "Viaje", "Cena"}));
    entry(menu, "Cena")->trigger();
    // Already there: a second entry for the same file.
    EXPECT_EQ(playlists.lists()[1].paths, (std::vector<std::string>{tracks[0].path, tracks[0].path}));
    // A playlist deleted after the menu was built: nothing changes.
    QAction* viaje = entry(menu, "Viaje");
    playlists.deleteList(playlists.lists()[0].id);
    viaje->trigger();
    EXPECT_EQ(playlists.lists().size(), 1u);
}

}  // namespace
}  // namespace quavel
