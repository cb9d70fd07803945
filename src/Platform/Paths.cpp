/*
 * Builds the application's folder paths from the XDG base folders and creates each folder when its
 * path is asked for.
 */
#include "Platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QtGlobal>

#include "Platform/SystemError.h"
#include "Platform/XdgDirs.h"

namespace quavel::Paths {
namespace {

std::string appDir(const std::string& base) {
    std::string dir = base + "/" + Xdg::kAppFolder;
    std::string error;
    // A failure is only logged: the caller gets the path anyway and meets the error when it uses
    // the folder.
    if (!makeDirs(dir, 0700, &error)) qWarning("Paths: %s", error.c_str());
    return dir;
}

}  // namespace

std::string home() { return Xdg::home(); }

std::string configDir() { return appDir(Xdg::configHome()); }
std::string supportDir() { return appDir(Xdg::dataHome()); }
std::string cachesDir() { return appDir(Xdg::cacheHome()); }

bool makeDirs(const std::string& path, unsigned mode, std::string* error) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // stat succeeded and set no errno, so the reason is given by hand.
        if (error) *error = errnoText("mkdir", path, ENOTDIR);
        return false;
    }
    // Parents come first, by recursion: for /a/b/c with only /a present, /a/b is made, then
    // /a/b/c. It stops at a leading slash or when no slash is left.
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
