/*
 * Passes the tower's commands straight on to the player, and looks up album and playlist tracks in
 * the library and the playlist store at the moment of asking, keeping nothing itself.
 */
#include "Player/Tower/PlayerTowerDeck.h"

#include "Library/Library.h"
#include "Player/Player.h"
#include "Stores/PlaylistStore.h"

namespace quavel {

const std::vector<Track>& PlayerTowerDeck::queue() const { return player_.queue(); }
bool PlayerTowerDeck::isPlaying() const { return player_.isPlaying(); }
void PlayerTowerDeck::play(const std::vector<Track>& tracks, int startAt) { player_.play(tracks, startAt); }
void PlayerTowerDeck::togglePlay() { player_.togglePlay(); }
void PlayerTowerDeck::stop() { player_.stop(); }
DSPChain PlayerTowerDeck::chain() const { return player_.chain(); }
void PlayerTowerDeck::setChain(DSPChain chain) { player_.setChain(std::move(chain)); }

std::optional<std::vector<Track>> PlayerTowerDeck::albumTracks(const std::string& albumID) const {
    // Stops at the first album with this id and copies its tracks, so the result is the caller's
    // own; an unknown id gives nullopt, not an empty list.
    for (const Album& album : library_.albums()) {
        if (album.id() == albumID) return std::vector<Track>(album.tracks().begin(), album.tracks().end());
    }
    return std::nullopt;
}

std::vector<Track> PlayerTowerDeck::playlistTracks(const std::string& playlistID) const {
    const auto id = Uuid::parse(playlistID);
    // Text that does not parse as a UUID gives an empty list, not an error.
    if (!id) return {};
    return playlists_.tracks(*id, [this](const std::string& path) { return library_.track(path); }).tracks;
}

}  // namespace quavel
