/*
 * Compares two engine configurations to tell how far a change reaches, and empties the track part
 * of a status. The two comparisons are independent: a change may satisfy both, one or, like a new
 * crossfade length, neither.
 */
#include "Records/EngineTypes.h"

namespace quavel {

bool requiresOutputRebuild(const CoreConfig& running, const CoreConfig& incoming) {
    auto deviceID = [](const CoreConfig& c) -> std::optional<uint32_t> {
        return c.device ? std::optional<uint32_t>(c.device->id) : std::nullopt;
    };
    return deviceID(running) != deviceID(incoming) || running.exclusive != incoming.exclusive ||
           running.autoRate != incoming.autoRate || running.dsdMode != incoming.dsdMode ||
           running.dsdGainDB != incoming.dsdGainDB;
}

bool changesTone(const CoreConfig& running, const CoreConfig& incoming) {
    // The chains themselves are not compared, so an edit that keeps the old version number goes
    // unnoticed.
    return running.chainVersion != incoming.chainVersion || running.replayGain != incoming.replayGain ||
           running.replayGainPreampDB != incoming.replayGainPreampDB;
}

void CoreStatus::clearTrack() {
    index.reset();
    trackID.reset();
    source.reset();
    position = 0;
    duration = 0;
    replayGainDB = 0;
    decode.clear();
    crossfading = false;
    sourceCached = false;
    sourceNetwork = false;
}

}  // namespace quavel
