/*
 * Supplies a track source whose two yes-or-no functions answer false and whose paths come back
 * unchanged, paired with false; standard() is the same source.
 */
#include "Audio/Engine/TrackSource.h"

namespace quavel {

TrackSource TrackSource::direct() {
    return TrackSource{
        [](const std::string&) { return false; },
        [](const std::string&) { return false; },
        [](const std::string& path) { return std::pair<std::string, bool>{path, false}; },
        [](const std::vector<std::string>&) {},
    };
}

TrackSource TrackSource::standard() { return direct(); }

}  // namespace quavel
