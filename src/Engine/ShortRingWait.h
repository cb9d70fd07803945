#pragma once
// The output thread's wait while the render would find the ring short of a
// period (a cut not yet written again, a late decoder): it waits while the
// device holds more than half a period, rather than play silence or the old
// frames on, and for a period after a rewrite took frames back whatever the
// device holds. A device that stands still meanwhile with what it holds
// plays none of it: it is watched as one that takes nothing. Output thread only.

#include <chrono>

namespace quavel {

class ShortRingWait {
public:
    using Clock = std::chrono::steady_clock;

    // Periods of `periodFrames` that play for `period`; the last rewrite
    // took frames back at `tookBack`.
    ShortRingWait(unsigned long periodFrames, Clock::duration period, Clock::time_point tookBack);

    struct Step {
        bool render = false;  // the wait is over: the render goes on, short or not
        bool still = false;   // the device stands still with what it holds
    };
    // A look while the ring is short: the device holds `queued` frames
    // (negative: it cannot tell).
    Step look(long queued, Clock::time_point now);

private:
    long floor_;
    Clock::time_point patient_;
    long lastQueued_ = -1;
    Clock::time_point fell_{};  // when what it holds last fell
};

}  // namespace quavel
