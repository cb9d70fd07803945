#include "Engine/ReplayGain.h"

#include <cmath>

namespace quavel {

ReplayGain ReplayGain::forTrack(const Track& track, const CoreConfig& config, bool dop) {
    if (config.replayGain == ReplayGainMode::off || dop) return {};
    const bool album = config.replayGain == ReplayGainMode::album;
    // A value out of range counts as missing here too: the library may hold
    // one read before it was checked, or a remote library may send one.
    const auto usable = [](const std::optional<double>& v) { return v && isUsableReplayGain(*v) ? v : std::nullopt; };
    const auto preferred = usable(album ? track.rgAlbum : track.rgTrack);
    const auto other = usable(album ? track.rgTrack : track.rgAlbum);
    const auto value = preferred ? preferred : other;
    if (!value || *value == 0) return {};
    const double g = *value + config.replayGainPreampDB;
    return {float(std::pow(10.0, g / 20.0)), g};
}

}  // namespace quavel
