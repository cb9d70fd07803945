#pragma once
// A queue entry with its decoder open, as the playback core plays it.

#include <memory>
#include <optional>

#include "Engine/RewriteWatch.h"
#include "Engine/TrackDecoder.h"
#include "Records/Track.h"

namespace quavel {

struct OpenedTrack {
    std::unique_ptr<TrackDecoder> decoder;
    Track track;
    bool cached = false;   // read from a local cache copy
    bool network = false;  // the file lies on a network volume
    std::optional<RewriteWatch> rewrite;  // the file the decoder reads
};

}  // namespace quavel
