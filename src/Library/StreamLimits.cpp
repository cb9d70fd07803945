#include "Library/StreamLimits.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace quavel::StreamLimits {
namespace {

struct Range {
    int64_t minRate, maxRate;
    int64_t maxChannels;
    int64_t minDepth, maxDepth;  // maxDepth 0: the format has no depth to check
};

// What each format can carry; anything else is held to the widest PCM.
Range rangeOf(std::string_view codec, bool dsd) {
    if (dsd) return {1'000'000, 50'000'000, 6, 1, 1};  // DSD64 … DSD1024, DSF's six channels
    if (codec == "MP3") return {8000, 48000, 2, 0, 0};
    if (codec == "AAC") return {7350, 96000, 48, 0, 0};
    if (codec == "FLAC") return {1, 1'048'575, 8, 4, 32};
    if (codec == "ALAC") return {1, 384'000, 8, 16, 32};
    if (codec == "Opus" || codec == "Vorbis") return {1, 768'000, 255, 0, 0};
    return {1, 1'536'000, 255, 1, 64};
}

}  // namespace

bool fits(const Track& t) {
    if (t.codec.empty()) return false;
    const Range r = rangeOf(t.codec, t.isDSD);
    if (t.sampleRate < r.minRate || t.sampleRate > r.maxRate) return false;
    if (t.channels < 1 || t.channels > r.maxChannels) return false;
    // A depth below 1 means none is known.
    if (r.maxDepth > 0 && t.bitDepth > 0 && (t.bitDepth < r.minDepth || t.bitDepth > r.maxDepth)) return false;
    return std::isfinite(t.duration) && t.duration >= 0;
}

}  // namespace quavel::StreamLimits
