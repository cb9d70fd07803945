/*
 * Exchanges two folders by renaming, so no file is copied. The Swap record carries the paths and
 * the done flag from swapIn() to either rollBack() or commit(), and just one of these should
 * follow a successful swap.
 */
#include "Update/BundleSwap.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Update/BundleDownload.h"

namespace quavel::BundleSwap {

namespace {

// "/opt/quavel/bin" gives "/opt/quavel"; "/opt" and a path without a slash give "/".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string installedBundleFolder(const std::string& programPath) {
    const std::string bin = parentOf(programPath);
    // For "/opt/quavel/bin/app" the parent ends in "/bin", so "/opt/quavel" is the candidate and
    // must hold bundle.json.
    if (bin.size() < 4 || bin.substr(bin.size() - 4) != "/bin") return {};
    const std::string top = parentOf(bin);
    return isFile(top + "/bundle.json") ? top : std::string();
}

bool swapIn(Swap& swap, std::string* error) {
    swap.aside = swap.installed + ".old";
    removeTree(swap.aside);  // left by an attempt cut short
    if (::rename(swap.installed.c_str(), swap.aside.c_str()) != 0) {
        if (error) *error = std::string("rename aside: ") + std::strerror(errno);
        return false;
    }
    if (::rename(swap.staged.c_str(), swap.installed.c_str()) != 0) {
        if (error) *error = std::string("rename in: ") + std::strerror(errno);
        ::rename(swap.aside.c_str(), swap.installed.c_str());
        return false;
    }
    swap.done = true;
    return true;
}

bool rollBack(Swap& swap) {
    // After a failed swapIn() there is nothing to undo, so a caller may roll back without knowing
    // which step failed.
    if (!swap.done) return true;
    if (::rename(swap.installed.c_str(), swap.staged.c_str()) != 0) return false;
    if (::rename(swap.aside.c_str(), swap.installed.c_str()) != 0) {
        ::rename(swap.staged.c_str(), swap.installed.c_str());
        return false;
    }
    swap.done = false;
    return true;
}

void commit(Swap& swap) {
    removeTree(swap.aside);
    swap.done = false;
}

}  // namespace quavel::BundleSwap
