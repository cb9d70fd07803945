#pragma once
// How many tracks the library holds at each sample rate.

#include <cstdint>
#include <string>
#include <vector>

#include "Records/Track.h"

namespace quavel {

struct RateCount {
    std::string label;  // "44,1 kHz", "96 kHz", "DSD64", "—" for no rate
    int64_t count = 0;
    // 0: a PCM rate that is a multiple of 44100 Hz (and no rate); 1: any
    // other PCM rate; 2: DSD.
    int family = 0;

    bool operator==(const RateCount&) const = default;
};

// One row per label, every PCM rate ascending, then every DSD rate ascending.
std::vector<RateCount> rateHistogram(const std::vector<Track>& tracks);

}  // namespace quavel
