/*
 * Lets code written against TowerDeck act on the real player and read the library and playlists,
 * which are const here.
 */
#pragma once
// The tower's deck on the application's player, library and playlists.

#include "Player/Tower/TowerDeck.h"

namespace quavel {

class Library;
class Player;
class PlaylistStore;

class PlayerTowerDeck : public TowerDeck {
public:
    PlayerTowerDeck(Player& player, const Library& library, const PlaylistStore& playlists)
        : player_(player), library_(library), playlists_(playlists) {}

    // A reference and not a snapshot: copy it if the tracks are needed after the queue changes.
    const std::vector<Track>& queue() const override;
    bool isPlaying() const override;
    void play(const std::vector<Track>& tracks, int startAt) override;
    void togglePlay() override;
    void stop() override;
    DSPChain chain() const override;
    void setChain(DSPChain chain) override;
    std::optional<std::vector<Track>> albumTracks(const std::string& albumID) const override;
    std::vector<Track> playlistTracks(const std::string& playlistID) const override;

private:
    // All three are borrowed, so they must outlive the deck.
    Player& player_;
    const Library& library_;
    const PlaylistStore& playlists_;
};

}  // namespace quavel
