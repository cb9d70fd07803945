#pragma once
// A renderer made for one connection to one discovered device (a Chromecast
// or a UPnP/DLNA renderer): built for the device, connected once, then driven
// through the ExternalRenderer operations until shutdown(). Main thread.

#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Records/ExternalRenderer.h"
#include "Records/NetworkDevice.h"

namespace quavel {

class NetworkRenderer : public ExternalRenderer {
public:
    // The renderer for the device's kind; none when that kind cannot be used.
    static std::shared_ptr<NetworkRenderer> make(const NetworkDevice& device);
    // Quitting, after shutdown(): lets the last messages of the sessions just
    // ended reach their devices, waiting about a second at most.
    static void finishClosing();

    // Opens the connection. Calls `done` exactly once, on the main thread, when
    // the session has started (true) or the attempt has ended without one
    // (false, with the reason in status().error), and drops it afterwards.
    virtual void connect(std::function<void(bool connected)> done) = 0;
    // The connection under way is no longer wanted (another output was
    // chosen meanwhile): what it still waits for may be dropped, and connect's
    // `done` comes all the same. Nothing by default.
    virtual void abandon() {}
    // The device's own volume, 0 … 1, when the connection could read it.
    virtual std::optional<double> initialVolume() const = 0;

protected:
    // The status every network renderer reports: its transport state, and,
    // while `index` names a track of `queue`, that track as the device gets
    // it (the original file, at most `maxRate` Hz and `maxBits` bits as its
    // output), at `position` (kept within the track: never below 0 nor past its end).
    struct StatusParts {
        const NetworkDevice& device;
        const std::vector<Track>& queue;
        std::optional<int> index;
        bool stopped, paused;
        double position;
        const std::optional<std::string>& loading;
        const ErrorSerial& errors;
        std::string decode;
        int64_t maxRate = INT64_MAX, maxBits = INT64_MAX;
    };
    static CoreStatus makeStatus(const StatusParts& parts);
    // The device could not play the track `index` names in `queue`: said
    // with the track's title (the track, when `index` names none).
    static std::string cannotPlay(const NetworkDevice& device, const std::vector<Track>& queue,
                                  std::optional<int> index);
};

}  // namespace quavel
