/*
 * Fills a context menu with entries that each hold their own copy of the tracks, so the caller's
 * list may go once the menu is built. A target left null is replaced by its shared one while
 * building, not when an entry is chosen. The player has no such fallback. Targets are captured as
 * pointers and must outlive the menu's entries.
 */
#include "UI/Pages/TrackActions.h"

#include <QMenu>

#include <algorithm>

#include "Platform/Random.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Records/Loc.h"
#include "Stores/ListenLater.h"
#include "Stores/PlaylistStore.h"
#include "UI/Playlists/AddToPlaylistMenu.h"

namespace quavel::TrackActions {
namespace {

QString loc(const char* key) { return QString::fromStdString(Loc::translate(key)); }

}  // namespace

std::vector<Track> shuffled(std::vector<Track> tracks, Random& random) {
    const size_t n = tracks.size();
    // An empty or single list has no other order, and the rotation below needs a second element.
    if (n < 2) return tracks;
    // Fisher–Yates over the positions, drawn again while it leaves every
    // track where it was: every other order equally likely. A generator that
    // keeps drawing that order (a scripted one) gets the order turned by one.
    std::vector<size_t> order(n);
    bool same = true;
    // With two tracks an even draw keeps the order half the time, so all 16 fail about once in
    // 65,536.
    for (int draw = 0; draw < 16 && same; ++draw) {
        for (size_t i = 0; i < n; ++i) order[i] = i;
        // The draw may pick the position itself; leaving that out would make some orders
        // impossible.
        for (size_t i = n; i > 1; --i) std::swap(order[i - 1], order[size_t(random.below(i))]);
        same = std::is_sorted(order.begin(), order.end());
    }
    // Three tracks 0, 1, 2 become 1, 2, 0.
    if (same) std::rotate(order.begin(), order.begin() + 1, order.end());
    std::vector<Track> out;
    out.reserve(n);
    // Each index occurs once, so no track is moved from twice.
    for (size_t i : order) out.push_back(std::move(tracks[i]));
    return out;
}

void populate(QMenu& menu, const std::vector<Track>& tracks, const TrackActionTargets& t) {
    Player* player = t.player;
    menu.addAction(loc("Reproducir"), &menu, [player, tracks] { player->play(tracks, 0); });
    menu.addAction(loc("Reproducir a continuación"), &menu, [player, tracks] { player->playNext(tracks); });
    menu.addAction(loc("Añadir a la cola"), &menu, [player, tracks] { player->enqueue(tracks); });
    PlaylistStore& store = t.playlists ? *t.playlists : PlaylistStore::shared();
    // The menu is the submenu's parent because addMenu does not take ownership.
    menu.addMenu(new AddToPlaylistMenu(store, tracks, &menu));
    Radio* radio = t.radio ? t.radio : &Radio::shared();
    menu.addAction(loc("Iniciar radio"), &menu, [radio, player, tracks] { radio->start(tracks, *player); });
    menu.addSeparator();
    Random* random = t.random ? t.random : &Random::system();
    // The shuffle runs when the entry is chosen, not when the menu is built.
    menu.addAction(loc("Reproducir en aleatorio"), &menu,
                   [player, random, tracks] { player->play(shuffled(tracks, *random), 0); });
    if (tracks.size() == 1) {
        menu.addSeparator();
        menu.addAction(loc("Mostrar en el gestor de archivos"), &menu,
                       [path = tracks.front().path, hooks = t.reveal] { FileReveal::reveal(path, hooks); });
    }
}

void addListenLater(QMenu& menu, const Album& album, const TrackActionTargets& t) {
    ListenLater* later = t.later ? t.later : &ListenLater::shared();
    // Sets only the wording; the entry itself toggles by id.
    const bool saved = later->contains(album.id());
    menu.addAction(saved ? loc("Quitar de «Escuchar más tarde»") : loc("Escuchar más tarde"), &menu,
                   [later, id = album.id()] { later->toggle(id); });
}

}  // namespace quavel::TrackActions
