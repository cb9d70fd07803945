#pragma once
// The player as the radio sees it: the queue, the repeat mode, the status of
// the last tick, and the two ways the radio changes the queue. Main thread.

#include <vector>

#include "Records/EngineTypes.h"
#include "Records/PlayerValues.h"
#include "Records/Track.h"

namespace quavel {

class RadioHost {
public:
    virtual ~RadioHost() = default;
    virtual const std::vector<Track>& queue() const = 0;
    virtual RepeatMode repeatMode() const = 0;
    virtual const CoreStatus& liveStatus() const = 0;
    // Replaces the queue and plays from entry `startAt`.
    virtual void play(const std::vector<Track>& tracks, int startAt) = 0;
    // Appends to the queue without touching playback.
    virtual void appendFromRadio(const std::vector<Track>& tracks) = 0;
};

}  // namespace quavel
