#pragma once
// The local playback engine as the player drives it: the queue, transport
// commands, configuration, volume and the status poll. The program adapts the
// real engine to it; tests use a fake. Every call returns at once.

#include <algorithm>
#include <vector>

#include "Records/EngineTypes.h"
#include "Records/Track.h"

namespace quavel {

class PlaybackEngine {
public:
    virtual ~PlaybackEngine() = default;
    // Replaces the engine's queue; later play indexes refer to it.
    virtual void setQueue(const std::vector<Track>& queue) = 0;
    // Appends one command for the engine to execute in order.
    virtual void send(const CoreCommand& command) = 0;
    virtual void setConfig(const CoreConfig& config) = 0;
    // The output chosen (none: no output is there): the engine's configuration
    // names it from now on, and a call to the device left that is still under
    // way is not waited for: the later choice wins.
    virtual void chooseDevice(const std::optional<AudioDevice>& device) = 0;
    // Gain and the wish for bit-exact output (the engine decides whether it is).
    virtual void setVolume(float gain, bool bitExact) = 0;
    virtual CoreStatus status() const = 0;
    // Nothing plays, nothing is being started and no command waits: the
    // status stays as it is until the next command. An engine that cannot
    // tell says no.
    virtual bool idle() const { return false; }
    // Linear sample peaks of min(max(channels, 1), 8) channels since the last call.
    virtual std::vector<float> peaks(int channels) = 0;
    // Mean squares of min(max(channels, 1), 8) channels since the last call,
    // −1 for a channel without new frames. An engine without meters has none.
    virtual std::vector<float> meanSquares(int channels) {
        return std::vector<float>(size_t(std::clamp(channels, 1, 8)), -1.0f);
    }
    // Overwrites the first min(size, 8192) entries with the newest output
    // samples (mono); an engine without a scope leaves them alone.
    virtual void copyScope(std::vector<float>& into) const { (void)into; }
    // The local copy cache's policy.
    virtual void setCacheMode(LocalCacheMode mode) = 0;
    // Ends playback and the engine's thread; gives the devices back.
    virtual void shutdown() = 0;
};

}  // namespace quavel
