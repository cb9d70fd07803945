#include "Engine/ServerDepth.h"

#include <algorithm>
#include <cmath>

namespace quavel {

namespace {

// A period shallower after each such while without the server found nearly
// dry, dry, still or late, as sound servers move their own watermark.
constexpr auto kQuietWhile = std::chrono::seconds(20);
// Periods written beyond the depth, as the server's clock counts, while its
// answers come late.
constexpr unsigned kLateAhead = 2;
// The most periods a server that answers late is kept ahead for that alone.
constexpr unsigned long kLateDepth = 4;
// After an absence longer than the stream lasted (the output thread or the
// server's main thread came back late, and the server played silence), it is
// kept as far ahead as that absence and two periods more, up to
// kOutlastedDepth periods (0.16 s), and comes back only after this long
// without an absence that would have outlasted its shallowest depth, a stream
// opened anew meanwhile (another format) as far ahead: a machine that keeps a
// thread away once does so again (a virtual one whose idle cores come back
// late, a build beside it). A change is heard that much later meanwhile.
constexpr auto kOutlastedQuiet = std::chrono::minutes(5);
constexpr unsigned long kOutlastedDepth = 8;
// How often a server whose answer is overdue is looked at.
constexpr auto kOverdueLook = std::chrono::milliseconds(5);
// A server that took nothing for this long stood (stopped, suspended, its
// machine swapping) rather than answered late; once it played this long
// again, it is kept as far ahead as before.
constexpr auto kStood = std::chrono::seconds(1);
// The shortest wait between two looks.
constexpr auto kShortestWait = std::chrono::milliseconds(2);

}  // namespace

void ServerDepth::configure(unsigned long periodFrames, unsigned long bufferFrames, double rate, bool kept) {
    period_ = periodFrames;
    buffer_ = bufferFrames;
    rate_ = rate;
    const unsigned long shallow = periodFrames * kPeriods;
    shallow_ = kept && bufferFrames >= shallow + periodFrames ? shallow : 0;
    depth_ = shallow_ > 0 ? shallow_ : bufferFrames;
}

void ServerDepth::start(Clock::time_point now) {
    quietSince_ = now;
    primed_ = false;
    tookWhileWritten_ = false;
    beforeStill_.reset();
    playsAgainAt_.reset();
    stood_ = settling_ = false;
    if (shallow_ > 0 && holding(now)) {
        const auto periods = static_cast<unsigned long>(std::ceil(outlastedSeconds_ * rate_ / double(period_)));
        depth_ = std::clamp(std::min(periods, kOutlastedDepth) * period_, depth_.load(), buffer_);
    }
}

bool ServerDepth::holding(Clock::time_point now) const {
    return outlastedAt_ && now - *outlastedAt_ <= kOutlastedQuiet;
}

void ServerDepth::outlast(double took, Clock::time_point now) {
    if (shallow_ == 0) return;
    const auto ahead = std::min(static_cast<unsigned long>(took) + 2 * period_, std::min(buffer_, kOutlastedDepth * period_));
    if (ahead > depth_) deepen(ahead - depth_, now);
    outlastedSeconds_ = std::max(holding(now) ? outlastedSeconds_ : 0.0, double(depth_.load()) / rate_);
    outlastedAt_ = now;
}

void ServerDepth::ranDry(Clock::time_point now) {
    deepen(2 * period_, now);
    // Away less than a stand: its feeder, or the server, came back late.
    if (tookOnce_ && now - tookAt_ < kStood) outlast(std::chrono::duration<double>(now - tookAt_).count() * rate_, now);
}

bool ServerDepth::written(long queued, unsigned long frames) {
    if (primed_ && queued < lastQueued_ + long(frames)) {
        tookWhileWritten_ = true;
        taken_ += static_cast<unsigned long>(lastQueued_ + long(frames) - queued);
    }
    lastQueued_ = queued;
    return !primed_ && queued >= long(depth_.load());
}

void ServerDepth::started(Clock::time_point now) {
    primed_ = true;
    held(now);
}

void ServerDepth::held(Clock::time_point now) {
    tookAt_ = stillAt_ = now;
    tookOnce_ = false;
}

void ServerDepth::deepen(unsigned long frames, Clock::time_point now) {
    quietSince_ = now;
    if (shallow_ > 0) depth_ = std::min(buffer_, depth_ + frames);
}

ServerDepth::Step ServerDepth::look(long queued, long delay, bool paused, Clock::time_point now,
                                    Clock::duration longestWait) {
    Step step;
    const auto period = long(period_);
    if (queued < lastQueued_) taken_ += static_cast<unsigned long>(lastQueued_ - queued);
    const bool tookSome = queued < lastQueued_ || tookWhileWritten_;
    tookWhileWritten_ = false;
    if (tookSome && stood_ && !playsAgainAt_) playsAgainAt_ = now;
    if (stood_ && playsAgainAt_ && now - *playsAgainAt_ >= kStood) {
        // It has played a while again since it stood (stopped, suspended):
        // the stream goes back to the depth it had before, as it answered in
        // time then, whatever it was deepened by as it came back (it ran dry,
        // its first answers came late).
        depth_ = *beforeStill_;
        quietSince_ = now;
        outlastedAt_.reset();
        outlastedSeconds_ = 0;
        stood_ = false;
        playsAgainAt_.reset();
        settling_ = true;
    }
    if (settling_ && queued > long(depth_.load())) {
        // Meanwhile it plays down what it was given while deeper, taking as
        // it asks for more rather than as it plays: until it holds no more
        // than the depth, its pace says nothing of how late it answers, and
        // it is far from dry. Its first answer after is not judged either.
        step.took = tookSome;
        tookAt_ = stillAt_ = now;
        tookOnce_ = false;
    } else if (tookSome) {
        settling_ = false;
        step.took = true;
        // A server that answered more than half a period late is kept as far
        // ahead as the time it took to answer and two periods more (the
        // period written at a time, and what its sink took ahead), up to
        // kLateDepth periods: a change is heard within 0.15 s even so. One
        // away longer than the stream lasted (it played silence) is kept that
        // far ahead, up to kOutlastedDepth periods, and held so. The
        // first answer after a start is not judged.
        const double took = std::chrono::duration<double>(now - tookAt_).count() * rate_;
        const auto ahead = std::min(static_cast<unsigned long>(took) + 2 * period_, kLateDepth * period_);
        if (tookOnce_ && took > double(depth_.load() + period_)) {
            outlast(took, now);
        } else if (tookOnce_) {
            if (took > 1.5 * double(period) && ahead > depth_) deepen(ahead - depth_, now);
            if (holding(now) && took > double(shallow_)) outlastedAt_ = now;  // the machine still keeps it away
        }
        tookAt_ = stillAt_ = now;
        tookOnce_ = true;
    }
    if (tookSome && !stood_) beforeStill_.reset();
    lastQueued_ = queued;
    if (now - stillAt_ > kStill) {
        // Nothing taken for a while: a period deeper for each such while, up
        // to the buffer, which a server that ran dry waits for.
        if (!beforeStill_) beforeStill_ = depth_.load();
        deepen(period_, now);
        stillAt_ = now;
        stood_ = stood_ || now - tookAt_ >= kStood;
        playsAgainAt_.reset();
    } else if (queued < period && !paused) {
        deepen(period_, now);  // nearly dry
    } else if (now - quietSince_ > kQuietWhile && depth_ > shallow_ && !holding(now)) {
        depth_ = std::max(shallow_, depth_ - period_);
        quietSince_ = now;
    }
    // A period is written once the server's queue fell a period below the
    // depth, as it tells, or as its clock counts while its answers come late
    // (then what is written waits at the server when it reaches the stream
    // again), up to kLateAhead beyond, within the buffer (a write never waits
    // for room here).
    const long depth = long(depth_.load());
    const long reach = std::min(depth + long(kLateAhead) * period, long(buffer_));
    const long byClock = delay >= 0 && queued + period <= reach ? delay : queued;
    const long fill = std::min(queued, byClock);
    if (fill + period <= depth) return step;
    // Paused, a server that stands (stopped, its sink suspended) is looked
    // at as seldom as a device that gives no room is waited for, until it
    // takes again. Playing, it is looked at each period still: the stall
    // watch's account of a stopped server depends on that pace.
    if (paused && stood_ && !playsAgainAt_) {
        step.wait = longestWait;
        return step;
    }
    // Looked at again once the queue should have fallen far enough, and
    // often while the server's answer is overdue, to tell how late it came.
    const double seconds = double(fill + period - depth) / rate_;
    const bool overdue = tookOnce_ && std::chrono::duration<double>(now - tookAt_).count() > double(period) / rate_;
    step.wait = std::clamp<Clock::duration>(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)), kShortestWait,
        overdue ? kOverdueLook : longestWait);
    return step;
}

}  // namespace quavel
