/*
 * Turns playback numbers into short display strings, giving unusable times a zero reading.
 */
#include "UI/Tower/TowerFormat.h"

#include <cmath>
#include <cstdio>

#include "Records/FormatText.h"

namespace quavel::TowerFormat {

std::string pcm(double rate, int bits) {
    return FormatText::kHz(rate) + " / " + (bits < 1 ? std::string("LOSSY") : std::to_string(bits) + " BIT");
}

std::string mmss(double seconds) {
    const double t = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0.0;
    // The bound keeps the cast within long long. 3725.9 seconds become 3725 and read 62:05.
    const long long whole = t < 9.0e15 ? static_cast<long long>(t) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace quavel::TowerFormat
