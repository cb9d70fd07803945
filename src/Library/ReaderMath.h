#pragma once
// Small helpers the tag readers share.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "Platform/Utf8.h"

namespace quavel {

// size x 8 / duration / 1000 in kbit/s, truncated toward zero; 0 when the
// duration is not above 0 or the result does not fit a 32-bit integer.
inline int sizeBitrate(int64_t size, double duration) {
    if (!(duration > 0)) return 0;
    const double kbps = std::trunc(double(size) * 8.0 / duration / 1000.0);
    if (!(kbps >= 0) || kbps > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int>(kbps);
}

}  // namespace quavel
