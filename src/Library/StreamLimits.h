#pragma once
// Whether the stream values read from a file are ones its format can hold:
// a file that names no codec, no channels or no rate, or values outside its
// format's range (an MP3 at 192 kHz, FLAC with 0 or 9 channels, a duration
// that is not a number), holds no stream anyone can play and is not indexed.

#include "Records/Track.h"

namespace quavel::StreamLimits {

bool fits(const Track& track);

}  // namespace quavel::StreamLimits
