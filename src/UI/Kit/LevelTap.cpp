#include "UI/Kit/LevelTap.h"

#include "Platform/Clock.h"

namespace quavel {

LevelTap& LevelTap::shared() {
    static LevelTap tap(Clock::system());
    return tap;
}

LevelTap::LevelTap(const Clock& clock) : clock_(clock) {}

std::vector<float> LevelTap::meanSquares(const Read& engine) {
    const double t = clock_.monotonic();
    if (t - lastTake_ > 0.006) {
        cached_ = engine(2);
        lastTake_ = t;
    }
    return cached_;
}

}  // namespace quavel
