#include "Engine/StallWatch.h"

#include <algorithm>

namespace quavel {

namespace {

// The least share of real time a playing device must take over each stretch
// of the watch: a sound server stopped most of the time and let run a moment
// now and then takes a twentieth.
constexpr double kSlowestShare = 0.25;
// The most of each stretch a playing device may stand still. One that ran
// dry and takes its whole buffer and more in a moment (a sound server whose
// sink catches up on the time it was stopped) takes a fair share that way,
// though it is stopped most of the time.
constexpr double kStillestShare = 0.75;
// The watch's looks come at most a wait for room apart (a slow call a little
// more): a longer gap is time in which the process did not run (a debugger, a
// signal, a machine swapping, a paused virtual machine) and counts as this much.
constexpr auto kLongestLook = std::chrono::milliseconds(500);

}  // namespace

void StallWatch::configure(double stallSeconds, double bufferSeconds, double rate) {
    stallSeconds_ = stallSeconds;
    bufferSeconds_ = bufferSeconds;
    rate_ = rate;
}

void StallWatch::start(Clock::time_point now) {
    lastLook_ = now;
    ran_ = {};
    lastTaken_ = ran_;
    restartWindow(ran_);
    resumedAt_.reset();
    waited_.reset();
    playsFirstUntil_.reset();
}

StallWatch::Clock::duration StallWatch::ran(Clock::time_point now) {
    ran_ += std::min<Clock::duration>(now - lastLook_, kLongestLook);
    lastLook_ = now;
    return ran_;
}

void StallWatch::restartWindow(Clock::duration at) {
    windowStart_ = at;
    takenInWindow_ = 0;
    stillInWindow_ = {};
}

StallWatch::Clock::duration StallWatch::expectedTake() const {
    return playsFirstUntil_ ? std::max(lastTaken_, *playsFirstUntil_) : lastTaken_;
}

StallWatch::Clock::duration StallWatch::stillSinceTaken(Clock::duration at) const {
    // A device that plays takes again before its buffer has played out: one
    // that took nothing for longer stood still since it last took.
    const Clock::duration taken = expectedTake();
    if (at - taken <= std::chrono::duration<double>(bufferSeconds_)) return {};
    return at - std::max(taken, windowStart_);
}

void StallWatch::playsFirst(double seconds, Clock::time_point now) {
    const auto until = ran(now) + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, seconds)));
    playsFirstUntil_ = playsFirstUntil_ ? std::min(*playsFirstUntil_, until) : until;
}

bool StallWatch::taken(uint64_t frames, Clock::time_point now) {
    const auto at = ran(now);
    const auto still = stillSinceTaken(at);
    stillInWindow_ += still;
    lastTaken_ = at;
    takenInWindow_ += frames;
    if (!waited_) return false;
    // A device waited for plays again once it took more than its buffer over
    // at least its buffer's time without standing still in between: one let
    // run a moment now and then takes its room at once, and stands again.
    if (!waited_->since || still > Clock::duration{}) *waited_ = {at, 0};
    waited_->frames += frames;
    if (double(waited_->frames) <= bufferSeconds_ * rate_ ||
        at - *waited_->since < std::chrono::duration<double>(bufferSeconds_))
        return false;
    waited_.reset();
    restartWindow(lastTaken_);
    return true;
}

bool StallWatch::waitFor() {
    if (waited_) return false;
    waited_ = Taking{};
    return true;
}

void StallWatch::resumed(Clock::time_point now) {
    lastLook_ = now;
    lastTaken_ = ran_;
    restartWindow(ran_);
    resumedAt_ = ran_;
    playsFirstUntil_.reset();
}

bool StallWatch::justResumed(Clock::time_point now) {
    return resumedAt_ && ran(now) - *resumedAt_ <= std::chrono::duration<double>(stallSeconds_);
}

StallWatch::Verdict StallWatch::look(bool paused, Clock::time_point now) {
    const auto at = ran(now);
    // A paused stream may legitimately be taken slowly or not at all; the
    // pause ends a wait (the player said so), and a stall after it is one anew.
    if (paused) {
        lastTaken_ = at;
        restartWindow(at);
        waited_.reset();
    }
    Verdict verdict;
    // A device that plays takes from a running stream at least once in the
    // time its buffer plays: one that took nothing for longer does not answer
    // now (a sound server that stopped), and nothing waits on it at quit.
    const Clock::duration taken = expectedTake();
    verdict.silent = at - taken > std::chrono::duration<double>(bufferSeconds_);
    if (at - taken > std::chrono::duration<double>(stallSeconds_)) {
        verdict.stalled = true;
        return verdict;
    }
    // A device that takes a little now and then is no better than one that
    // takes nothing: over each stretch of stallSeconds it must take a fair
    // share of what it plays in that time, and play through most of it. What
    // it told it plays first is no part of the stretch.
    const std::chrono::duration<double> stretch = at - std::max(windowStart_, playsFirstUntil_.value_or(windowStart_));
    if (stretch.count() < stallSeconds_) return verdict;
    const std::chrono::duration<double> still = stillInWindow_ + stillSinceTaken(at);
    verdict.stalled = double(takenInWindow_) < kSlowestShare * stretch.count() * rate_ ||
                      still.count() > kStillestShare * stretch.count();
    restartWindow(at);
    return verdict;
}

}  // namespace quavel
