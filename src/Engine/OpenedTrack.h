#pragma once
// A queue entry with its decoder open, as the playback core plays it.

#include <cstdint>
#include <memory>
#include <optional>

#include "Engine/RewriteWatch.h"
#include "Engine/TrackDecoder.h"
#include "Records/Track.h"

namespace quavel {

struct OpenedTrack {
    std::unique_ptr<TrackDecoder> decoder;
    Track track;
    // The decoder's length, learnt at the open, where a failure to learn it
    // (a length counted from the file) is the entry's own failure to open.
    int64_t frames = 0;
    bool cached = false;   // read from a local cache copy
    bool network = false;  // the file lies on a network volume
    std::optional<RewriteWatch> rewrite;  // the file the decoder reads
};

}  // namespace quavel
