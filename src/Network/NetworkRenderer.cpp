/*
 * Chooses the renderer class for a discovered device and builds what the Chromecast and UPnP
 * renderers report alike: their status and the message for a track that would not play.
 */
#include "Network/NetworkRenderer.h"

#include <algorithm>

#include "Network/CastRenderer.h"
#include "Network/UPnPRenderer.h"
#include "Records/Loc.h"

namespace quavel {

std::shared_ptr<NetworkRenderer> NetworkRenderer::make(const NetworkDevice& device) {
    if (device.isCast()) return CastRenderer::make(device);
    return UPnPRenderer::make(device);
}

void NetworkRenderer::finishClosing() { CastConnection::finishClosing(); }

std::string NetworkRenderer::cannotPlay(const NetworkDevice& device, const std::vector<Track>& queue,
                                        std::optional<int> index) {
    // The sign is tested before the cast, since -1 as size_t would become a huge index.
    if (!index || *index < 0 || size_t(*index) >= queue.size())
        return Loc::translate("%@ no pudo reproducir la pista.", {device.name});
    return Loc::translate("%@ no pudo reproducir «%@».", {device.name, queue[size_t(*index)].displayTitle()});
}

CoreStatus NetworkRenderer::makeStatus(const StatusParts& p) {
    CoreStatus s;
    s.index = p.index;
    // A paused track still counts as playing; only a missing index or a stopped transport clears
    // it.
    s.playing = p.index.has_value() && !p.stopped;
    s.paused = p.paused;
    s.loading = p.loading;
    p.errors.fill(s);
    s.output.deviceName = p.device.name;
    s.output.transport = p.device.transportName();
    // With an index outside the queue, the track's fields keep their defaults.
    if (p.index && *p.index >= 0 && size_t(*p.index) < p.queue.size()) {
        const Track& t = p.queue[size_t(*p.index)];
        s.trackID = t.id;
        // What a device reports is kept within the track, below as above.
        const double position = std::max(p.position, 0.0);
        // A track without a known duration has no upper bound. With a duration of 200, a reported
        // 203.5 gives 200.
        s.position = t.duration > 0 ? std::min(position, t.duration) : position;
        s.duration = t.duration;
        s.source = SourceFormat{t.codec, double(t.sampleRate), int(t.bitDepth), int(t.channels), t.isDSD, t.lossless};
        s.decode = p.decode;
        s.output.deviceUID = p.device.outputUID();
        // A 96000 Hz track with maxRate 48000 shows 48000 here, while source keeps 96000.
        s.output.streamRate = double(std::min(t.sampleRate, p.maxRate));
        s.output.deviceRate = s.output.streamRate;
        s.output.physicalBits = int(std::min(t.bitDepth, p.maxBits));
        s.output.channels = int(t.channels);
    }
    return s;
}

}  // namespace quavel
