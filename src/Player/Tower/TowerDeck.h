#pragma once
// What the tower model needs of the player, the library and the playlists.
// The tower never plays audio itself: every action goes through here.

#include <optional>
#include <string>
#include <vector>

#include "Records/DSPSettings.h"
#include "Records/Track.h"

namespace quavel {

class TowerDeck {
public:
    virtual ~TowerDeck() = default;
    // Player.
    virtual const std::vector<Track>& queue() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void play(const std::vector<Track>& tracks, int startAt) = 0;
    virtual void togglePlay() = 0;
    virtual void stop() = 0;
    // The current output device's DSP chain; setting it saves it and reaches the engine.
    virtual DSPChain chain() const = 0;
    virtual void setChain(DSPChain chain) = 0;
    // Library: the album's tracks in its own order; nullopt when no album has that id.
    virtual std::optional<std::vector<Track>> albumTracks(const std::string& albumID) const = 0;
    // Playlists: the playlist's tracks in order, entries without a library track left out.
    virtual std::vector<Track> playlistTracks(const std::string& playlistID) const = 0;
};

}  // namespace quavel
