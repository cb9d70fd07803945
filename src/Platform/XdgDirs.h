#pragma once
// The user's home and XDG base folders, read from the environment the same way
// by the application and by quavel-mcp. Header-only and free of Qt so that the
// bridge, which links no Qt, finds the files the application writes.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quavel::Xdg {

// $HOME, else the password database's home folder for this user, else "/".
inline std::string home() {
    if (const char* h = std::getenv("HOME"); h && h[0]) return h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// An XDG variable that is unset, empty or relative is ignored (XDG base
// directory rules), and the folder below HOME is used instead.
inline std::string base(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return home() + "/" + homeRelative;
}

inline std::string configHome() { return base("XDG_CONFIG_HOME", ".config"); }
inline std::string dataHome() { return base("XDG_DATA_HOME", ".local/share"); }
inline std::string cacheHome() { return base("XDG_CACHE_HOME", ".cache"); }

// The folder name Quavel uses below each base folder.
inline constexpr const char* kAppFolder = "Quavel";

}  // namespace quavel::Xdg
