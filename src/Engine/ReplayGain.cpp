#include "Engine/ReplayGain.h"

#include <cmath>

namespace quavel {

ReplayGain ReplayGain::forTags(const ReplayGainTags& tags, const CoreConfig& config, bool dop) {
    if (config.replayGain == ReplayGainMode::off || dop) return {};
    const bool album = config.replayGain == ReplayGainMode::album;
    // A value out of range counts as missing here too: the library may hold
    // one read before it was checked, or a remote library may send one.
    const auto usable = [](const std::optional<double>& v) { return v && isUsableReplayGain(*v) ? v : std::nullopt; };
    const auto preferred = usable(album ? tags.album : tags.track);
    const auto other = usable(album ? tags.track : tags.album);
    const auto value = preferred ? preferred : other;
    if (!value || *value == 0) return {};
    const double g = *value + config.replayGainPreampDB;
    return {float(std::pow(10.0, g / 20.0)), g};
}

}  // namespace quavel
