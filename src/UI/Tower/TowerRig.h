#pragma once
// What every unit of one tower is built with: the player, the deck the
// tower model acts through, the model, the tower's meters and the power and
// timers its controls share. Units never talk to each other: they meet in
// the model and the player. Main thread.

#include <functional>
#include <string>

namespace quavel {

class FrameClock;
class Library;
class PlaylistStore;
class Player;
class TowerDeck;
class TowerEnvironment;
class TowerModel;
struct TowerLive;

struct TowerRig {
    Player& player;
    TowerDeck& deck;
    TowerModel& model;
    TowerLive& live;
    TowerEnvironment& env;
    const Library* library = nullptr;
    PlaylistStore* playlists = nullptr;
    // Opens another window of the program by its id.
    std::function<void(const std::string&)> openWindow;
    FrameClock* frames = nullptr;  // null: the shared one
};

}  // namespace quavel
