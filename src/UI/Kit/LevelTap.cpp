/*
 * Serves calls close in frame time from one kept engine reading.
 */
#include "UI/Kit/LevelTap.h"

#include <cmath>

namespace quavel {

LevelTap& LevelTap::shared() {
    static LevelTap tap;
    return tap;
}

std::vector<float> LevelTap::meanSquares(const Read& engine, double frameTime) {
    // Written as a negated test so that a NaN time reads afresh.
    if (!lastTake_ || !(std::abs(frameTime - *lastTake_) <= 0.006)) {
        cached_ = engine(2);
        lastTake_ = frameTime;
    }
    return cached_;
}

}  // namespace quavel
