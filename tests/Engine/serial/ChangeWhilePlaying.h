#pragma once
// A change a listener makes while a track plays, made on the engine as the
// player makes it; the tests of what is heard after it share it.

#include "Engine/PlaybackCore.h"

namespace quavel::test {

enum class PlayingChange { volume, replayGain, chain };

// The digital volume to one half, ReplayGain's track gain switched on, or
// `chain` put in place of the settings' own; `cfg` holds the core's settings
// and keeps the change.
inline void makeChange(PlaybackCore& core, CoreConfig& cfg, PlayingChange change, const DSPChain& chain = {}) {
    switch (change) {
        case PlayingChange::volume: core.setVolume(0.5f, false); return;
        case PlayingChange::replayGain: cfg.replayGain = ReplayGainMode::track; break;
        case PlayingChange::chain:
            cfg.chain = chain;
            cfg.chainVersion = 1;
            break;
    }
    core.setConfig(cfg);
}

}  // namespace quavel::test
