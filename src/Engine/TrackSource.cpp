/*
 * Builds two interchangeable sets of functions: one that never copies, and one that reaches the
 * shared LocalCache at each call, not when the set is built.
 */
#include "Engine/TrackSource.h"

#include "Engine/LocalCache.h"

namespace quavel {

TrackSource TrackSource::direct() {
    return TrackSource{
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string& path) { return std::pair<std::string, bool>{path, false}; },
        [](const std::vector<std::string>&) {},
    };
}

TrackSource TrackSource::standard() {
    return TrackSource{
        [](const std::string& path) { return LocalCache::isNetwork(path); },
        [](const std::string& path) { return LocalCache::shared().shouldCache(path); },
        [](const std::string& path) { return LocalCache::shared().resolve(path); },
        [](const std::vector<std::string>& paths) { LocalCache::shared().prefetch(paths); },
    };
}

}  // namespace quavel
