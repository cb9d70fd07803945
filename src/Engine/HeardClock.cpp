#include "Engine/HeardClock.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace quavel {

namespace {

// What a sound server tells of its delay is followed over this while, once
// the stream played kStartSeconds after it started or went on; what is more
// than kTrustedSeconds ahead of the device's clock, or kBehindSeconds behind
// it, is taken at once.
constexpr double kFollowSeconds = 4.0;
constexpr double kTrustedSeconds = 0.1;
constexpr double kBehindSeconds = 0.04;
constexpr double kStartSeconds = 0.25;

}  // namespace

void HeardClock::setRates(unsigned deviceRate, double streamRate, unsigned long periodFrames, double pace) {
    periodFrames_ = periodFrames;
    std::lock_guard lock(mutex_);
    deviceRate_ = deviceRate;
    pace_ = pace;
    streamRate_ = streamRate;
}

void HeardClock::reset(int64_t rendered, bool clocked) {
    std::lock_guard lock(mutex_);
    unheardHead_ = unheardCount_ = 0;
    baseDevice_ = heardDevice_ = leveled_ = 0;
    heardDeviceExact_ = 0;
    leadFrames_ = 0;
    toldBefore_ = 0;
    baseStream_ = heardStream_ = writtenStream_ = rendered;
    advancing_ = false;
    clocked_ = clocked;
    recounting_ = false;
    toldDelay_ = false;
    inDoubt_ = false;
    queuedAtLook_ = 0;
    writtenAtLook_ = 0;
}

void HeardClock::addLevels(const Written& period) {
    if (period.device <= leveled_) return;
    leveled_ = period.device;
    for (size_t c = 0; c < QUAVEL_METER_CHANNELS; ++c) {
        heard_.peak[c] = std::max(heard_.peak[c], period.peak[c]);
        if (period.squares[c] < 0) continue;
        heard_.squares[c] += period.squares[c];
        heard_.frames[c] += period.frames;
    }
}

void HeardClock::release(const Written& period) {
    addLevels(period);
    baseDevice_ = period.device;
    baseStream_ = period.stream;
}

void HeardClock::releaseLevels(Clock::time_point now) {
    if (!advancing_) return;
    const double heard = heardDeviceExact_ + playedSince(now);
    for (size_t i = 0; i < unheardCount_; ++i) {
        const Written& period = unheard_[(unheardHead_ + i) % kUnheardCap];
        if (double(period.device) > heard) break;
        addLevels(period);
    }
}

void HeardClock::popHeard() {
    release(unheard_[unheardHead_]);
    unheardHead_ = (unheardHead_ + 1) % kUnheardCap;
    --unheardCount_;
}

void HeardClock::noteWritten(uint64_t device, int64_t stream, const Meter& peak, const Meter& meanSquare,
                             Clock::time_point now) {
    Written period;
    period.device = device;
    period.stream = stream;
    period.at = now;
    std::lock_guard lock(mutex_);
    period.frames = uint64_t(std::max<int64_t>(0, stream - writtenStream_));
    period.peak = peak;
    for (size_t c = 0; c < QUAVEL_METER_CHANNELS; ++c)
        period.squares[c] = meanSquare[c] < 0 ? -1.0f : meanSquare[c] * float(period.frames);
    writtenStream_ = stream;
    if (unheardCount_ == kUnheardCap) popHeard();  // a device that reports no delay: heard as written
    unheard_[(unheardHead_ + unheardCount_++) % kUnheardCap] = period;
}

void HeardClock::rewound(uint64_t device, int64_t stream) {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> at;  // when the period that held `device` was written
    while (unheardCount_ > 0 && unheard_[(unheardHead_ + unheardCount_ - 1) % kUnheardCap].device > device)
        at = unheard_[(unheardHead_ + --unheardCount_) % kUnheardCap].at;
    writtenStream_ = stream;
    leveled_ = std::min(leveled_, device);
    const uint64_t lastEnd = unheardCount_ > 0 ? unheard_[(unheardHead_ + unheardCount_ - 1) % kUnheardCap].device : baseDevice_;
    if (device <= lastEnd) return;
    // The part of a period that stays, its levels with what was taken back.
    Written kept;
    kept.device = device;
    kept.stream = stream;
    kept.at = at.value_or(heardAt_);
    kept.squares.fill(-1.0f);
    unheard_[(unheardHead_ + unheardCount_++) % kUnheardCap] = kept;
}

long HeardClock::recount(uint64_t written, long delay, long queued) {
    // After a drop-out (the stream ran dry and went on) a sound server's count
    // of what it played is off for seconds: its read position passed what the
    // stream had written, and the delay it tells reads 0, then less than it
    // holds, while it plays what it holds. Until it tells a delay near what it
    // holds again, what it holds is not heard yet.
    if (delay < 0 || queued < 0) return delay;
    // It took frames since the last look: it plays (one whose main thread
    // comes late tells a delay run out while it takes nothing).
    const bool took = queued < queuedAtLook_ + long(written - writtenAtLook_);
    queuedAtLook_ = queued;
    writtenAtLook_ = written;
    const auto period = long(periodFrames_);
    if (delay == 0 && took && queued > period)
        recounting_ = true;
    else if (delay + period >= queued)
        recounting_ = false;
    return recounting_ ? std::max(delay, queued) : delay;
}

void HeardClock::look(uint64_t written, long delay, long queued, bool advancing, Clock::time_point now) {
    const long unheard = recount(written, delay, queued);
    // A delay the device cannot tell (it ran dry) leaves nothing unheard.
    const uint64_t told = unheard < 0 ? written : written - std::min<uint64_t>(written, uint64_t(unheard));
    // A delay longer than all that was written: the device plays that much
    // else first (a sound server's sink that had rendered silence far ahead
    // before the stream joined it plays that out first).
    const double lead = unheard > 0 && uint64_t(unheard) > written ? double(uint64_t(unheard) - written) : 0.0;
    std::lock_guard lock(mutex_);
    // A sound server's client library tells its delay from its own estimate
    // of the server's clock between the server's answers; one that answered
    // late (a busy machine) leaves it running some percent fast or slow for
    // seconds, while its sink plays on at its rate. A device that plays on
    // runs at its rate: what it played is counted on that clock, drawn
    // towards what it tells over kFollowSeconds, and taken as told only when
    // that is more than kTrustedSeconds ahead of the clock (it started) or
    // kBehindSeconds behind it, or stood still (it ran dry: the sound stopped).
    double played = double(told);
    const double since = std::chrono::duration<double>(now - heardAt_).count();
    const bool stood = told <= toldBefore_;
    toldBefore_ = told;
    if (advancing && advancing_ && delay > 0 && !stood && now >= followFrom_) {
        const double counted = heardDeviceExact_ + playedSince(now);
        const double off = played - counted;
        if (off >= -kBehindSeconds * double(deviceRate_) && off <= kTrustedSeconds * double(deviceRate_))
            played = counted + off * std::min(1.0, since / kFollowSeconds);
    } else if (!(advancing && advancing_)) {
        followFrom_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStartSeconds));
    }
    // A device that told its delay and then ran dry (the program or the
    // device stood) plays what is written afterwards only from when it was
    // written, whatever its count says (a sound server's client library counts
    // on through the time the stream was dry), until its count is within
    // that again. One that never tells a delay (a chain ending in `null`) is
    // taken as it tells.
    if (delay > 0) toldDelay_ = true;
    if (delay <= 0 && toldDelay_) inDoubt_ = true;
    if (inDoubt_) {
        const double most = playable(now);
        if (played > most)
            played = most;
        else if (delay > 0)
            inDoubt_ = false;
    }
    played = std::clamp(played, double(heardDevice_), double(written));
    heardDeviceExact_ = played;
    const uint64_t whole = uint64_t(played);
    while (unheardCount_ > 0 && unheard_[unheardHead_].device <= whole) popHeard();
    heardStream_ = baseStream_;
    if (unheardCount_ > 0 && unheard_[unheardHead_].device > baseDevice_) {
        // Within the period under way, the stream frames lie evenly.
        const Written& next = unheard_[unheardHead_];
        const double share = (played - double(baseDevice_)) / double(next.device - baseDevice_);
        heardStream_ += int64_t(share * double(next.stream - baseStream_));
    }
    heardDevice_ = whole;
    heardAt_ = now;
    leadFrames_ = lead;
    advancing_ = advancing && delay > 0;
}

double HeardClock::playedSince(Clock::time_point now) const {
    const double since = std::chrono::duration<double>(now - heardAt_).count() * double(deviceRate_);
    return std::max(0.0, since - leadFrames_);
}

double HeardClock::playable(Clock::time_point now) const {
    double most = std::numeric_limits<double>::infinity();
    uint64_t before = baseDevice_;
    for (size_t i = 0; i < unheardCount_; ++i) {
        const Written& period = unheard_[(unheardHead_ + i) % kUnheardCap];
        const double since = std::max(0.0, std::chrono::duration<double>(now - period.at).count());
        most = std::min(most, double(before) + since * double(deviceRate_) * pace_);
        before = period.device;
    }
    return most;
}

int64_t HeardClock::heardFrame(int64_t rendered, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    if (!clocked_) return rendered;
    double heard = double(heardStream_);
    if (advancing_ && deviceRate_ > 0) heard += playedSince(now) / double(deviceRate_) * streamRate_;
    return std::min({rendered, writtenStream_, int64_t(heard)});
}

float HeardClock::takePeak(unsigned channel, Clock::time_point now) {
    if (channel >= QUAVEL_METER_CHANNELS) return 0;
    std::lock_guard lock(mutex_);
    releaseLevels(now);
    return std::exchange(heard_.peak[channel], 0.0f);
}

float HeardClock::takeMeanSquare(unsigned channel, Clock::time_point now) {
    if (channel >= QUAVEL_METER_CHANNELS) return -1;
    std::lock_guard lock(mutex_);
    releaseLevels(now);
    const uint64_t frames = std::exchange(heard_.frames[channel], 0);
    const float squares = std::exchange(heard_.squares[channel], 0.0f);
    return frames > 0 ? squares / float(frames) : -1.0f;
}

}  // namespace quavel
