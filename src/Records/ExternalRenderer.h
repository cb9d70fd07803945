#pragma once

#include <string>
#include <vector>

#include "Records/EngineTypes.h"
#include "Records/Track.h"

namespace quavel {

// An output other than the local engine (a wireless speaker, a Chromecast, a
// UPnP renderer). It takes the engine's commands and reports the engine's
// status record, so everything above the player treats every output alike.
// The player holds at most one active renderer, by shared pointer.
//
// Every operation is called on the main thread, and implementations keep their
// state there. Nothing throws or returns an error: trouble shows only as a new
// `error` and `errorSerial` in status() (counted from the renderer's base,
// kAirPlayErrorSerialBase and the like).
class ExternalRenderer {
public:
    virtual ~ExternalRenderer() = default;

    // Short display name of the renderer's kind ("AirPlay", ...).
    virtual std::string kindName() const = 0;
    // Replaces the renderer's copy of the queue; later play indexes refer to it.
    virtual void setQueue(const std::vector<Track>& queue) = 0;
    // Executes one transport command. `reconfigure` is accepted and does nothing.
    virtual void handle(const CoreCommand& command) = 0;
    // Output volume, 0 … 1 (the renderer clamps).
    virtual void setVolume(double volume) = 0;
    // Polled 20 times a second: must answer at once from stored fields. A
    // renderer applies no ReplayGain, DSP or crossfade and keeps no local
    // buffer, so those fields stay zero, empty or false.
    virtual CoreStatus status() const = 0;
    // Stops playback and releases the connection; the renderer is not used again.
    virtual void shutdown() = 0;
};

}  // namespace quavel
