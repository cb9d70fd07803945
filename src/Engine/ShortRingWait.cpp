#include "Engine/ShortRingWait.h"

#include "Engine/ServerDepth.h"

namespace quavel {

ShortRingWait::ShortRingWait(unsigned long periodFrames, Clock::duration period, Clock::time_point tookBack)
    // A rewrite leaves the server half a period, and the period written at
    // once after it: for a period it holds at least half a period, whatever
    // its estimate reads meanwhile (a busy machine keeps its answers late, and
    // it reads nearly dry). So long the change is waited for: the render would
    // play the old frames on, moving the cut a period further each time.
    : floor_(long(periodFrames / 2)), patient_(tookBack + period) {}

ShortRingWait::Step ShortRingWait::look(long queued, Clock::time_point now) {
    Step step;
    // Or it cannot tell: silence now is the lesser hole.
    if (queued <= floor_ && now >= patient_) {
        step.render = true;
        return step;
    }
    if (lastQueued_ < 0 || queued < lastQueued_) fell_ = now;
    lastQueued_ = queued;
    step.still = now - fell_ > ServerDepth::kStill;
    return step;
}

}  // namespace quavel
