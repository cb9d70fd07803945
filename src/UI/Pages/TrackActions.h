#pragma once
// The track context menu's entries for a list of tracks, acting on exactly
// those tracks in that order: play, play next, add to the queue, add to a
// playlist, start a radio, play shuffled, and, for one track only, show its
// file in the file manager. Album menus add the listen-later entry after
// them. Main thread.

#include <vector>

#include "Platform/FileReveal.h"
#include "Records/Album.h"
#include "Records/Track.h"

class QMenu;

namespace quavel {

class ListenLater;
class Player;
class PlaylistStore;
class Radio;
class Random;

// What the menus act on; the application's shared ones unless given.
struct TrackActionTargets {
    Player* player = nullptr;           // required
    PlaylistStore* playlists = nullptr; // PlaylistStore::shared()
    Radio* radio = nullptr;             // Radio::shared()
    ListenLater* later = nullptr;       // ListenLater::shared()
    Random* random = nullptr;           // Random::system()
    FileReveal::Hooks reveal = FileReveal::defaultHooks();
};

namespace TrackActions {

// Appends the entries for `tracks` to `menu`.
void populate(QMenu& menu, const std::vector<Track>& tracks, const TrackActionTargets& targets);

// "Escuchar más tarde", or "Quitar de «Escuchar más tarde»" for a saved album.
void addListenLater(QMenu& menu, const Album& album, const TrackActionTargets& targets);

// A random order of `tracks` other than their own (two or more of them): every
// other order equally likely. A shuffle that played an album as it stands
// would read as no shuffle at all, as it would with two tracks every other time.
std::vector<Track> shuffled(std::vector<Track> tracks, Random& random);

}  // namespace TrackActions
}  // namespace quavel
