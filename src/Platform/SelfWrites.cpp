/*
 * Keeps a table of paths being written and a list of owned folders, and answers whether a path
 * belongs to either. begin raises a path's count, end lowers it and sets an expiry, and isOwn
 * reads both. One mutex guards all of it, and the overloads without a time pass in the steady
 * clock's.
 */
#include "Platform/SelfWrites.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace quavel::SelfWrites {
namespace {

struct Mark {
    int writing = 0;      // writes under way
    double until = 0;     // marked until then once none is under way
};

std::mutex g_mutex;
std::map<std::string, Mark> g_marks;  // guarded by g_mutex
std::vector<std::string> g_folders;    // each ending in "/"; guarded by g_mutex

double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With g_mutex held.
void forgetExpired(double now) {
    // Entries with a write under way stay however old they are; without this sweep in begin,
    // finished paths would pile up in the map.
    std::erase_if(g_marks, [now](const auto& entry) { return entry.second.writing == 0 && entry.second.until < now; });
}

// With g_mutex held.
bool marked(const std::string& path, double now) {
    const auto it = g_marks.find(path);
    return it != g_marks.end() && (it->second.writing > 0 || it->second.until >= now);
}

}  // namespace

void begin(const std::string& path, double now) {
    std::lock_guard lock(g_mutex);
    forgetExpired(now);
    ++g_marks[path].writing;
}

void end(const std::string& path, double now) {
    std::lock_guard lock(g_mutex);
    const auto it = g_marks.find(path);
    if (it == g_marks.end()) return;
    if (it->second.writing > 0) --it->second.writing;
    // An end at time 100 keeps the path marked up to and including 105.
    it->second.until = now + kHoldSeconds;
}

void ownFolder(const std::string& dir) {
    if (dir.empty()) return;
    std::lock_guard lock(g_mutex);
    // The closing slash stops /data from also covering /database.
    g_folders.push_back(dir.back() == '/' ? dir : dir + "/");
}

bool isOwn(const std::string& path, double now) {
    std::lock_guard lock(g_mutex);
    for (const std::string& folder : g_folders)
        if (path.compare(0, folder.size(), folder) == 0) return true;
    if (g_marks.empty()) return false;
    if (marked(path, now)) return true;
    const size_t slash = path.rfind('/');
    // The marker must lie in the file name: /m/x.tmp-1 is tested as /m/x, but /m/x.tmp-1/y is not.
    const size_t tmp = path.rfind(".tmp-");
    if (tmp != std::string::npos && (slash == std::string::npos || tmp > slash) && marked(path.substr(0, tmp), now))
        return true;
    constexpr std::string_view part = ".part";
    return path.size() > part.size() && path.compare(path.size() - part.size(), part.size(), part) == 0 &&
           marked(path.substr(0, path.size() - part.size()), now);
}

void begin(const std::string& path) { begin(path, monotonicNow()); }
void end(const std::string& path) { end(path, monotonicNow()); }
bool isOwn(const std::string& path) { return isOwn(path, monotonicNow()); }

}  // namespace quavel::SelfWrites
