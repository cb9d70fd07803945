#pragma once
// The program's windows by identifier, with their titles and sizes. Windows
// whose part of the program is not in this build show a placeholder under
// their title.

#include <functional>
#include <vector>

#include "App/WindowRegistry.h"

namespace quavel {

// The ten windows in declaration order: "main", "player-full", "player-mini",
// "creator", "manual", "nowplaying", "tower", "airplay", "remote" and "settings".
// `makeMain` makes the main window's content, `makeSettings` the settings
// window's (a placeholder when empty).
struct PlayerScenes {
    // The contents of "player-full", "player-mini" and "nowplaying"; a
    // placeholder for each one left empty (a build without a player).
    std::function<QWidget*()> full, mini, nowPlaying;
};
std::vector<Scene> appScenes(std::function<QWidget*()> makeMain, std::function<QWidget*()> makeSettings = {},
                             PlayerScenes players = {});

class Library;
class Player;

// The hi-fi tower window's content over the program's player and library;
// `openWindow` opens another window by its id.
std::function<QWidget*()> towerWindow(Player& player, Library& library,
                                      std::function<void(const std::string&)> openWindow);

}  // namespace quavel
