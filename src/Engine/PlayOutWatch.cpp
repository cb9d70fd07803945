#include "Engine/PlayOutWatch.h"

#include <algorithm>

#include "Engine/ServerDepth.h"
#include "Platform/CallLimits.h"

namespace quavel {

PlayOutWatch::PlayOutWatch(unsigned long bufferFrames, double rate, double periodSeconds, bool kept)
    : bufferFrames_(bufferFrames), rate_(rate), periodSeconds_(periodSeconds), kept_(kept),
      span_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(limits::kDeviceCallSeconds + double(bufferFrames) / rate))) {}

long PlayOutWatch::fillUp(long queued) {
    const long room = queued >= 0 ? long(bufferFrames_) - queued : 0;
    if (room <= 0) return 0;
    padding_ += room;
    return room;
}

void PlayOutWatch::start(long queued, Clock::time_point now) {
    lastQueued_ = queued;
    moved_ = now;
    taken_ = now;
    limit_ = now + limits::kPlayOutSpans * span_;
}

void PlayOutWatch::held(Clock::duration held) {
    moved_ += held;
    taken_ += held;
    limit_ += held;
}

PlayOutWatch::Step PlayOutWatch::look(long left, long queued, Clock::time_point now) {
    Step step;
    if (queued != lastQueued_) {
        if (queued < lastQueued_) taken_ = now;
        lastQueued_ = queued;
        moved_ = now;
    }
    if (left <= padding_ && queued <= padding_) {
        step.drained = true;
        return step;
    }
    if (kept_ && queued > padding_ && now - moved_ > ServerDepth::kStill) {
        // Nothing taken for a while: a server that ran dry meanwhile (a
        // frozen one let go at once plays all it holds) waits for its
        // prebuffer again, and is filled up once more. One that takes
        // nothing at all (frozen) has no room, and is waited for.
        step.silence = fillUp(queued);
        moved_ = now;
    }
    if (now - taken_ > span_ || now > limit_) {
        step.givenUp = true;
        return step;
    }
    // A period at a time, sooner when the last frames are nearly heard.
    // Once only silence is left by the device's delay, a period: a frozen
    // server's delay, as its client library tells it, runs out while what
    // it holds stays.
    const double unheard = double(left - padding_) / rate_;
    step.wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        unheard > 0 ? std::clamp(unheard, kShortestLook, periodSeconds_) : periodSeconds_));
    return step;
}

}  // namespace quavel
