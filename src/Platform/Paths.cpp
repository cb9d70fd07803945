#include "Platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <QtGlobal>

#include "Platform/SystemError.h"

namespace quavel::Paths {
namespace {

// An XDG variable that is unset, empty or relative is ignored (XDG base
// directory rules), and the folder below HOME is used instead.
std::string xdgBase(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    return home() + "/" + homeRelative;
}

std::string appDir(const char* variable, const char* homeRelative) {
    std::string dir = xdgBase(variable, homeRelative) + "/Quavel";
    std::string error;
    if (!makeDirs(dir, 0700, &error)) qWarning("Paths: %s", error.c_str());
    return dir;
}

}  // namespace

std::string home() {
    if (const char* h = std::getenv("HOME"); h && h[0]) return h;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string configDir() { return appDir("XDG_CONFIG_HOME", ".config"); }
std::string supportDir() { return appDir("XDG_DATA_HOME", ".local/share"); }
std::string cachesDir() { return appDir("XDG_CACHE_HOME", ".cache"); }

bool makeDirs(const std::string& path, unsigned mode, std::string* error) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        if (error) *error = errnoText("mkdir", path, ENOTDIR);
        return false;
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(path.substr(0, slash), mode, error))
        return false;
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST) return true;  // made by another thread or process meanwhile
        if (error) *error = errnoText("mkdir", path, errno);
        return false;
    }
    // The umask may have taken bits away; the mode asked for is the mode meant.
    if (::chmod(path.c_str(), mode) != 0) {
        if (error) *error = errnoText("chmod", path, errno);
        return false;
    }
    return true;
}

}  // namespace quavel::Paths
