#pragma once
// Where the engine gets a track's file: the local copy cache decides whether a
// file must be copied (or downloaded) first and hands back the local path.
// Kept as a set of functions so tests can put a slow or failing copy in place.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quavel {

struct TrackSource {
    std::function<bool(const std::string& path)> isNetwork;
    std::function<bool(const std::string& path)> shouldCache;
    // Blocks until a local copy exists: (path to read, read from the cache).
    // Throws when the copy cannot be made.
    std::function<std::pair<std::string, bool>(const std::string& path)> resolve;
    std::function<void(const std::vector<std::string>& paths)> prefetch;

    // The program's source: the shared local copy cache.
    static TrackSource standard();
    // Every file is read where it lies.
    static TrackSource direct();
};

}  // namespace quavel
