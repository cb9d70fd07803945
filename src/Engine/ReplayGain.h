#pragma once
// The ReplayGain a track is played with under the current settings.

#include <optional>

#include "Records/EngineTypes.h"
#include "Records/Track.h"

namespace quavel {

// A track's two ReplayGain values (dB), all its gain is worked out from.
struct ReplayGainTags {
    std::optional<double> track;
    std::optional<double> album;
    static ReplayGainTags of(const Track& t) { return {t.rgTrack, t.rgAlbum}; }
};

struct ReplayGain {
    float factor = 1.0f;  // multiplies the decoded samples
    double dB = 0;        // reported in the status, preamp included

    // Off, DoP output, or no value: unity. The preferred value (track or album)
    // falls back to the other; a value outside isUsableReplayGain counts as
    // none; exactly 0 dB stays unity without the preamp. No peak limit is applied.
    static ReplayGain forTags(const ReplayGainTags& tags, const CoreConfig& config, bool dop);
    static ReplayGain forTrack(const Track& track, const CoreConfig& config, bool dop) {
        return forTags(ReplayGainTags::of(track), config, dop);
    }
};

}  // namespace quavel
