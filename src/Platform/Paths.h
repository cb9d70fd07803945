#pragma once
// Where Quavel keeps its files, read from $HOME and the XDG variables the same
// way by every executable. Folders are created on demand, 0700.

#include <string>

namespace quavel::Paths {

// $HOME, else the password database's home folder for this user.
std::string home();
// $XDG_CONFIG_HOME/Quavel (default ~/.config/Quavel). Holds settings.json.
std::string configDir();
// $XDG_DATA_HOME/Quavel (default ~/.local/share/Quavel): the support folder.
std::string supportDir();
// $XDG_CACHE_HOME/Quavel (default ~/.cache/Quavel).
std::string cachesDir();

// Creates path and any missing parents with the given mode (existing folders
// are left as they are). False with a message naming the failed call otherwise.
bool makeDirs(const std::string& path, unsigned mode = 0700, std::string* error = nullptr);

}  // namespace quavel::Paths
