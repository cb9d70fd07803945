#pragma once
// One queued track's place in the stream sent to the ring, so the status can
// name the track being heard although the ring holds seconds of audio ahead
// of the speaker.

#include <cstdint>
#include <string>

#include "Engine/ReplayGain.h"
#include "Records/SourceFormat.h"

namespace quavel {

struct Segment {
    int64_t start = 0;       // frames_rendered at which this track begins to be heard
    int index = -1;          // queue index
    int64_t offset = 0;      // the track's own frame heard at `start` (the seek point)
    double rate = 0;         // the decoder's output rate
    int64_t trackID = 0;
    double duration = 0;     // seconds
    SourceFormat source;
    std::string decode;      // the decoder's description of its path
    double rgDB = 0;         // ReplayGain applied, preamp included
    ReplayGainTags gains;    // the track's values, for a change of the settings
    bool dop = false;
    bool crossfade = false;  // the track begins with a crossfade
    bool cached = false;     // read from a local cache copy
    bool network = false;    // the file lies on a network volume
};

}  // namespace quavel
