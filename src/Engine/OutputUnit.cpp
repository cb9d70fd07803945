#include "Engine/OutputUnit.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <algorithm>

#include "Engine/DeviceLayer.h"
#include "Engine/OutputConversion.h"
#include "Records/Loc.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/AudioPriority.h"
#include "Platform/Soxr/Resampler.h"

namespace quavel {

namespace {

// The device's buffer, cut into the periods the output thread wakes for:
// periods of 40 ms wake it 25 times a second. A card is kept three periods
// ahead (0.12 s), written by this thread alone. A sound server is kept as
// shallow, so that a change made in the render (the volume, the tone) is
// heard as soon; its buffer holds eight (0.32 s). The stream reaches it
// through the server's main thread, which a busy machine reaches late now
// and then, its answers (the frames it took) with it, while its sink's own
// thread plays on. A period is written as the server's clock counts what it
// played, not only as its answers tell, so that it waits at the server when
// that thread comes back; and a server that answered late is kept as far
// ahead as it was late. The stream is kept a period deeper each time the
// server's queue is found with less than a period left, two after it ran
// dry, up to its buffer, and a period shallower after each kQuietWhile
// without any of these, as sound servers move their own watermark.
constexpr double kPeriodSeconds = 0.04;
constexpr unsigned kPeriods = 3;
constexpr unsigned kServerPeriods = 8;
constexpr auto kQuietWhile = std::chrono::seconds(20);
// A server that took nothing for this long is kept a period deeper, and
// another after each such while: one that ran dry waits for its stream's
// prebuffer (the whole buffer) before it plays again, and its client library
// does not always say so.
constexpr auto kServerStill = std::chrono::milliseconds(120);
// Periods written beyond the depth, as the server's clock counts, while its
// answers come late.
constexpr unsigned kLateAhead = 2;
// The most periods a server that answers late is kept ahead for that alone.
constexpr unsigned long kLateDepth = 4;
// How often a server whose answer is overdue is looked at.
constexpr auto kOverdueLook = std::chrono::milliseconds(5);
// A stop gives the device this long to drop what is queued: a server frozen
// while it plays, or in the drain, is given up (its stream closes once it
// answers) instead of holding the stop.
constexpr double kStopDropSeconds = 0.1;
// What a sound server tells of its delay is followed over this while, once
// the stream played kStartSeconds after it started or went on; what is more
// than kTrustedSeconds ahead of the device's clock, or kBehindSeconds behind
// it, is taken at once.
constexpr double kFollowSeconds = 4.0;
constexpr double kTrustedSeconds = 0.1;
constexpr double kBehindSeconds = 0.04;
constexpr double kStartSeconds = 0.25;
// The shortest wait between two looks at a stream's end being played out.
constexpr double kShortestLook = 0.002;
// The longest single wait for room: stop and the stall watch are looked at in between.
constexpr int kRoomWaitMs = 100;
// The least share of real time a playing device must take over each stretch
// of the stall watch: a sound server stopped most of the time and let run a
// moment now and then takes a twentieth.
constexpr double kSlowestShare = 0.25;
// The stall watch counts only time in which the output thread ran. Its looks
// come at most a room wait apart (a slow call a little more): a longer gap is
// time in which the process did not run (a debugger, a signal, a machine
// swapping, a paused virtual machine) and counts as this much.
constexpr auto kLongestLook = std::chrono::milliseconds(500);

std::vector<PcmFormat> formatsFor(const OutputOptions& o) {
    using F = PcmFormat;
    if (o.dop) return {F::S24_3LE, F::S24_LE, F::S32_LE};
    if (o.sourceBits > 0 && o.sourceBits <= 16) return {F::S16_LE, F::S24_3LE, F::S24_LE, F::S32_LE, F::FLOAT_LE};
    if (o.sourceBits > 16 && o.sourceBits <= 24) return {F::S24_3LE, F::S24_LE, F::S32_LE, F::FLOAT_LE};
    return {F::FLOAT_LE, F::S32_LE, F::S24_3LE, F::S24_LE, F::S16_LE};
}

bool isHwParamsCall(const std::string& call) { return call.rfind("snd_pcm_hw_params", 0) == 0; }

// A device that keeps its own clock can never have taken more than its buffer
// plus what it played since the start. One that has taken more than twice that
// (room for a sound server's first fetch and any clock drift) throws frames
// away at any speed, whatever its configuration suggested: a user's `default`
// may be a chain of plugins ending in `null`.
bool outrunsRealTime(uint64_t written, unsigned long bufferFrames, double elapsedSeconds, double rate) {
    return double(written) > 2.0 * (double(bufferFrames) + elapsedSeconds * rate);
}

}  // namespace

// Scratch and the rate converter of one configured stream; owned by the unit,
// used only by the output thread while it runs.
struct OutputUnit::Converter {
    unsigned channels = 0;
    unsigned long renderFrames = 0;  // frames asked of the render callback per cycle
    std::vector<std::vector<float>> planar;
    std::vector<quavel_buffer> buffers;
    std::vector<float> interleaved;  // resampler output
    std::vector<uint8_t> bytes;
    std::optional<soxr::Resampler> resampler;
};

OutputUnit::OutputUnit(quavel_rt* rt, DeviceBackend* backend)
    : rt_(rt), backend_(backend ? *backend : DeviceBackend::shared()), stopFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

OutputUnit::~OutputUnit() {
    stop();
    uninitialize();
    if (stopFd_ >= 0) ::close(stopFd_);
}

void OutputUnit::configure(uint32_t device, double sampleRate, int channels, const OutputOptions& options) {
    if (running_) stop();
    uninitialize();
    configured_.reset();
    const unsigned ch = channels < 1 ? 1u : unsigned(channels);
    const auto streamRate = static_cast<unsigned>(std::lround(sampleRate));

    const double nominal = DeviceLayer::nominalRate(device);
    const unsigned deviceRate = nominal > 0 ? static_cast<unsigned>(std::lround(nominal)) : streamRate;
    if (options.dop && deviceRate != streamRate)
        throw OutputError::alsa(Loc::translate("Formato de stream"), -EINVAL);

    SinkRequest request;
    request.rate = deviceRate;
    request.channels = ch;
    request.formats = formatsFor(options);
    request.exact = options.dop;
    request.periodSeconds = kPeriodSeconds;
    request.periods = kPeriods;
    request.serverPeriods = kServerPeriods;
    std::unique_ptr<PcmSink> sink;
    try {
        sink = backend_.openSink(device, request);
    } catch (const AlsaError& e) {
        // A refused stream format concerns this stream only; anything else, the device.
        if (isHwParamsCall(e.call())) throw OutputError::alsa(Loc::translate("Formato de stream"), e.code());
        throw OutputError::unavailable(Loc::translate("Seleccionar dispositivo"), e.code(), e.call() + ": " + e.reason());
    }
    const PcmSetup& setup = sink->setup();
    // The device may settle elsewhere than asked (a fixed-rate device): DoP
    // words must never be converted, so that stream is refused.
    if (options.dop && setup.rate != streamRate)
        throw OutputError::alsa(Loc::translate("Formato de stream"), -EINVAL);

    auto conv = std::make_unique<Converter>();
    conv->channels = ch;
    const bool converting = setup.rate != streamRate;
    if (converting) {
        conv->resampler = soxr::Resampler::create(double(streamRate), double(setup.rate), ch, soxr::Resampler::Input::planar);
        if (!conv->resampler) throw OutputError::alsa(Loc::translate("Formato de stream"), -EINVAL);
        conv->renderFrames =
            static_cast<unsigned long>(std::ceil(double(setup.periodFrames) * streamRate / setup.rate));
    } else {
        conv->renderFrames = setup.periodFrames;
    }
    conv->planar.assign(ch, std::vector<float>(conv->renderFrames));
    conv->buffers.resize(ch);
    for (unsigned c = 0; c < ch; ++c)
        conv->buffers[c] = {conv->planar[c].data(), static_cast<uint32_t>(conv->renderFrames * sizeof(float))};
    const unsigned long outCapacity = converting ? setup.periodFrames * 2 + 256 : setup.periodFrames;
    if (converting) conv->interleaved.resize(outCapacity * ch);
    conv->bytes.resize(outCapacity * ch * size_t(pcmFormatBytes(setup.format)));

    info_ = OutputInfo{sink->pcmName(), setup.format, setup.rate, double(streamRate), ch, converting,
                       setup.periodFrames, setup.bufferFrames};
    pace_ = std::isfinite(options.pace) && options.pace > 0 ? options.pace : 1.0;
    stallSeconds_ = options.stallSeconds > 0 ? options.stallSeconds : 5.0;
    // A stream kept shallower than its buffer needs a device that tells what
    // it holds (a sound server's); others are kept full.
    const unsigned long shallow = setup.periodFrames * kPeriods;
    shallow_ = sink->queued() >= 0 && setup.bufferFrames >= shallow + setup.periodFrames ? shallow : 0;
    depth_ = shallow_ > 0 ? shallow_ : setup.bufferFrames;
    converter_ = std::move(conv);
    sink_ = std::move(sink);
    configured_ = Configured{device, sampleRate, channels, options};
}

void OutputUnit::start() {
    if (running_) return;
    // A stream given up at its last stop is opened again as it was configured.
    if (!sink_ && configured_) {
        const Configured c = *configured_;
        configure(c.device, c.sampleRate, c.channels, c.options);
    }
    if (!sink_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
        closing_ = false;
        finish_ = false;
        nudged_ = false;
        deviceError_.reset();
    }
    cancel_.clear();
    uint64_t count = 0;
    if (stopFd_ >= 0) (void)!::read(stopFd_, &count, sizeof count);  // a stop before this start is spent
    ended_ = false;
    unanswered_ = false;
    resumedAt_.reset();
    ending_ = Ending::cancelled;
    xruns_ = 0;
    resetHeard(int64_t(quavel_rt_frames_rendered(rt_)), sink_->pacesItself());
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        throw OutputError::alsa("pthread_create", -e.code().value());
    }
    running_ = true;
}

void OutputUnit::stop() { halt(false); }

void OutputUnit::halt(bool ending) {
    if (!running_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        closing_ = ending;
    }
    // The output thread's waits end at once: on the device's room, on a call
    // to the device under way (given up to its thread), on its own pace.
    cancel_.cancel();
    const uint64_t one = 1;
    if (stopFd_ >= 0) (void)!::write(stopFd_, &one, sizeof one);
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    settle(ending);
}

bool OutputUnit::finish() {
    if (!running_) return true;
    if (deviceError()) {
        stop();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        finish_ = true;
    }
    wake_.notify_all();
    if (!ended_) return false;
    if (thread_.joinable()) thread_.join();
    settle(false);
    return true;
}

bool OutputUnit::finishing() const {
    std::lock_guard lock(mutex_);
    return finish_ && !stop_;
}

bool OutputUnit::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void OutputUnit::stalled() {
    std::lock_guard lock(mutex_);
    // A call given up because of a stop says nothing of the device.
    if (!stop_) deviceError_ = OutputError::stalled();
}

void OutputUnit::settle(bool ending) {
    running_ = false;
    resetHeard(int64_t(quavel_rt_frames_rendered(rt_)), false);
    const auto error = deviceError();
    if ((error && (error->deviceStalled() || error->streamLost())) || ending_ == Ending::givenUp) {
        // Its device may never answer a drop (or is gone): the stream is given
        // up, and the next start opens a new one.
        sink_->abandon();
        sink_.reset();
        converter_.reset();
        return;
    }
    // A stream played out is readied for the next write, one stopped is
    // dropped (the thread did either), neither waiting long: a device
    // that does not answer in time (a sound server that stopped) is given up
    // the same way. At the end no write comes: the drop is not waited for
    // (its thread closes the stream).
    const bool dropped = dropped_ ? *dropped_ : sink_->dropWithin(ending ? 0.0 : kStopDropSeconds);
    if (!dropped || ending) {
        sink_.reset();
        converter_.reset();
        return;
    }
    if (converter_ && converter_->resampler) converter_->resampler->clear();
}

void OutputUnit::flushConverter(Converter& conv) {
    if (!conv.resampler) return;
    for (;;) {
        const size_t done =
            conv.resampler->process(nullptr, 0, conv.interleaved.data(), conv.interleaved.size() / conv.channels);
        if (done == 0) return;
        OutputConversion::fromInterleaved(conv.interleaved.data(), done * conv.channels, info_.format, conv.bytes.data());
        if (!writeAll(conv.bytes.data(), done)) return;
        written_ += done;
        noteWritten(written_, int64_t(quavel_rt_frames_rendered(rt_)));
    }
}

void OutputUnit::wake() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_all();
}

void OutputUnit::uninitialize() {
    if (running_) halt(true);
    sink_.reset();
    converter_.reset();
    configured_.reset();
}

std::optional<OutputError> OutputUnit::deviceError() const {
    std::lock_guard lock(mutex_);
    return deviceError_;
}

bool OutputUnit::writeAll(const uint8_t* bytes, unsigned long frames) {
    const size_t frameBytes = size_t(pcmFormatBytes(info_.format)) * info_.channels;
    while (frames > 0) {
        const long n = sink_->write(bytes, frames);
        if (n > 0) {
            bytes += size_t(n) * frameBytes;
            frames -= static_cast<unsigned long>(n);
            lastTaken_ = ran();
            takenInWindow_ += uint64_t(n);
            continue;
        }
        if (n == -EAGAIN || n == 0) {
            if (!awaitRoom()) return false;
            continue;
        }
        // A stop gave up the call under way (the stream's start, its handle
        // with it): nothing of the device is known.
        if (stopping()) return false;
        if (n == -EPIPE || n == -ESTRPIPE) {
            ++xruns_;
            deepen(2 * info_.periodFrames);  // it ran dry
        }
        primed_ = false;  // a recovered stream starts again once it holds its depth
        const int rc = n == -ETIMEDOUT ? int(n) : sink_->recover(int(n));
        if (stopping()) return false;
        if (rc == -ETIMEDOUT) {
            // The stream was given up, its start or its recovery not answered
            // in time: a stalled device, reported as the stall watch reports
            // one, whichever of them sees it first.
            stalled();
            return false;
        }
        if (rc < 0) {
            std::string detail = "snd_pcm_writei: " + AlsaError("snd_pcm_writei", int(n)).reason();
            // Paused, or within the stall watch's span after it went on from
            // a pause (the resume and the first writes may be taken by a
            // server already gone): its device went away meanwhile (a sound
            // server that restarted), and a stream opened afresh may play.
            const bool lost = (resumedAt_ && ran() - *resumedAt_ <= std::chrono::duration<double>(stallSeconds_)) ||
                              quavel_rt_paused(rt_);
            {
                std::lock_guard lock(mutex_);
                deviceError_ = lost ? OutputError::lost(detail) : OutputError::alsa("snd_pcm_writei", int(n));
            }
            if (!lost) holdFailed(std::move(detail));
            return false;
        }
    }
    return true;
}

std::chrono::steady_clock::duration OutputUnit::ran() {
    const auto now = std::chrono::steady_clock::now();
    ran_ += std::min<std::chrono::steady_clock::duration>(now - lastLook_, kLongestLook);
    lastLook_ = now;
    return ran_;
}

bool OutputUnit::stallDue() {
    const auto now = ran();
    // A paused stream may legitimately be taken slowly or not at all.
    if (quavel_rt_paused(rt_)) {
        lastTaken_ = now;
        restartWindow(now);
    }
    // A device that plays takes from a running stream at least once in the
    // time its buffer plays: one that took nothing for longer does not answer
    // now (a sound server that stopped), and nothing waits on it at quit.
    const std::chrono::duration<double> buffer(double(info_.bufferFrames) / (double(info_.deviceRate) * pace_));
    if (now - lastTaken_ > buffer) noteAnswering(false);
    if (now - lastTaken_ > std::chrono::duration<double>(stallSeconds_)) return true;
    // A device that takes a little now and then is no better than one that
    // takes nothing: over each stretch of stallSeconds it must take a fair
    // share of what it plays in that time.
    const std::chrono::duration<double> stretch = now - windowStart_;
    if (stretch.count() < stallSeconds_) return false;
    const bool slow = double(takenInWindow_) < kSlowestShare * stretch.count() * double(info_.deviceRate);
    restartWindow(now);
    return slow;
}

void OutputUnit::noteAnswering(bool yes) {
    // Not answering is said each time it is seen: a call to the same server
    // that returned meanwhile (the stream's own, or another thread's) clears
    // the mark, and a server frozen again would go unmarked.
    if (yes && !unanswered_) return;  // said already
    unanswered_ = !yes;
    sink_->answering(yes);
}

void OutputUnit::restartWindow(std::chrono::steady_clock::duration now) {
    windowStart_ = now;
    takenInWindow_ = 0;
}

void OutputUnit::holdFailed(std::string detail) {
    std::unique_lock lock(mutex_);
    while (!stop_ && !finish_) {  // a stream at its end has nothing more to wait for
        lock.unlock();
        const bool due = stallDue();
        lock.lock();
        if (due) {
            deviceError_ = OutputError::stalled(std::move(detail));
            return;
        }
        // Paused meanwhile: the stream is lost as one that failed while
        // paused, and Play opens a new one (no stall is counted while paused).
        if (quavel_rt_paused(rt_)) {
            deviceError_ = OutputError::lost(std::move(detail));
            return;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(kRoomWaitMs), [this] { return stop_ || finish_ || nudged_; });
        nudged_ = false;
    }
}

bool OutputUnit::awaitRoom() {
    if (stallDue()) {
        stalled();
        return false;
    }
    const bool room = sink_->waitForRoom(kRoomWaitMs, stopFd_) > 0;
    if (room) noteAnswering(true);  // it asked for more
    std::unique_lock lock(mutex_);
    if (room) return !stop_;
    return !wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_; });
}

bool OutputUnit::awaitDepth() {
    // A stream not started yet is filled to its depth first.
    if (shallow_ == 0 || !primed_) return true;
    const auto period = long(info_.periodFrames);
    for (;;) {
        const long queued = sink_->queued();
        if (queued < 0) return true;  // the write meets it
        // What the server still has to play, on its clock between its answers.
        const long delay = sink_->delay();
        const auto now = std::chrono::steady_clock::now();
        if (queued < lastQueued_) {  // it took some
            noteAnswering(true);
            // A server that answered more than half a period late is kept as
            // far ahead as the time it took to answer and two periods more
            // (the period written at a time, and what its sink took ahead),
            // up to kLateDepth periods: a change is heard within 0.15 s even
            // so. The first answer after a start is not judged.
            const double took = std::chrono::duration<double>(now - tookAt_).count() * double(info_.deviceRate) * pace_;
            const auto ahead = std::min(static_cast<unsigned long>(took) + 2 * info_.periodFrames,
                                        kLateDepth * info_.periodFrames);
            if (tookOnce_ && took > 1.5 * double(period) && ahead > depth_) deepen(ahead - depth_);
            tookAt_ = stillAt_ = now;
            tookOnce_ = true;
        }
        lastQueued_ = queued;
        if (now - stillAt_ > kServerStill) {
            // Nothing taken for a while: a period deeper for each such while,
            // up to the buffer, which a server that ran dry waits for.
            deepen(info_.periodFrames);
            stillAt_ = now;
        } else if (queued < period && !quavel_rt_paused(rt_)) {
            deepen(info_.periodFrames);  // nearly dry
        } else if (now - quietSince_ > kQuietWhile && depth_ > shallow_) {
            depth_ = std::max(shallow_, depth_ - info_.periodFrames);
            quietSince_ = now;
        }
        // A period is written once the server's queue fell a period below the
        // depth, as it tells, or as its clock counts while its answers come
        // late (then what is written waits at the server when it reaches the
        // stream again), up to kLateAhead beyond, within the buffer (a
        // write never waits for room here).
        const long depth = long(depth_.load());
        const long reach = std::min(depth + long(kLateAhead) * period, long(info_.bufferFrames));
        const long byClock = delay >= 0 && queued + period <= reach ? delay : queued;
        const long fill = std::min(queued, byClock);
        if (fill + period <= depth) return true;
        if (stallDue()) {
            stalled();
            return false;
        }
        // Looked at again once the queue should have fallen far enough, and
        // often while the server's answer is overdue, to tell how late it came.
        const double rate = double(info_.deviceRate) * pace_;
        const double seconds = double(fill + period - depth) / rate;
        const bool overdue = tookOnce_ && std::chrono::duration<double>(now - tookAt_).count() > double(period) / rate;
        const auto wait = std::clamp<std::chrono::steady_clock::duration>(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)),
            std::chrono::milliseconds(2), overdue ? kOverdueLook : std::chrono::milliseconds(kRoomWaitMs));
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, wait, [this] { return stop_ || finish_; })) return false;
    }
}

void OutputUnit::deepen(unsigned long frames) {
    quietSince_ = std::chrono::steady_clock::now();
    if (shallow_ > 0) depth_ = std::min(info_.bufferFrames, depth_ + frames);
}

void OutputUnit::resetHeard(int64_t rendered, bool clocked) {
    std::lock_guard lock(heardMutex_);
    unheardHead_ = unheardCount_ = 0;
    heardBaseDevice_ = heardDevice_ = 0;
    heardDeviceExact_ = 0;
    toldBefore_ = 0;
    heardBaseStream_ = heardStream_ = writtenStream_ = rendered;
    heardRate_ = info_.streamRate;
    advancing_ = false;
    clocked_ = clocked;
}

void OutputUnit::release(const Written& period) {
    for (size_t c = 0; c < QUAVEL_METER_CHANNELS; ++c) {
        heard_.peak[c] = std::max(heard_.peak[c], period.peak[c]);
        if (period.squares[c] < 0) continue;
        heard_.squares[c] += period.squares[c];
        heard_.frames[c] += period.frames;
    }
    heardBaseDevice_ = period.device;
    heardBaseStream_ = period.stream;
}

void OutputUnit::noteWritten(uint64_t device, int64_t stream) {
    Written period;
    period.device = device;
    period.stream = stream;
    std::lock_guard lock(heardMutex_);
    period.frames = uint64_t(std::max<int64_t>(0, stream - writtenStream_));
    // The render callback's levels of this period alone: nothing else takes them.
    for (unsigned c = 0; c < std::min(info_.channels, QUAVEL_METER_CHANNELS); ++c) {
        period.peak[c] = quavel_rt_take_peak(rt_, c);
        const float meanSquare = quavel_rt_take_meansquare(rt_, c);
        period.squares[c] = meanSquare < 0 ? -1.0f : meanSquare * float(period.frames);
    }
    writtenStream_ = stream;
    if (unheardCount_ == kUnheardCap) {  // a device that reports no delay: heard as written
        release(unheard_[unheardHead_]);
        unheardHead_ = (unheardHead_ + 1) % kUnheardCap;
        --unheardCount_;
    }
    unheard_[(unheardHead_ + unheardCount_++) % kUnheardCap] = period;
}

long OutputUnit::look(bool advancing) {
    // A delay the device cannot tell (it ran dry) leaves nothing unheard.
    const long delay = sink_->delay();
    const uint64_t told = delay < 0 ? written_ : written_ - std::min<uint64_t>(written_, uint64_t(delay));
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(heardMutex_);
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
        const double counted = heardDeviceExact_ + since * double(info_.deviceRate);
        const double off = played - counted;
        if (off >= -kBehindSeconds * double(info_.deviceRate) && off <= kTrustedSeconds * double(info_.deviceRate))
            played = counted + off * std::min(1.0, since / kFollowSeconds);
    } else if (!(advancing && advancing_)) {
        followFrom_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(kStartSeconds));
    }
    played = std::clamp(played, double(heardDevice_), double(written_));
    heardDeviceExact_ = played;
    const uint64_t whole = uint64_t(played);
    while (unheardCount_ > 0 && unheard_[unheardHead_].device <= whole) {
        release(unheard_[unheardHead_]);
        unheardHead_ = (unheardHead_ + 1) % kUnheardCap;
        --unheardCount_;
    }
    heardStream_ = heardBaseStream_;
    if (unheardCount_ > 0 && unheard_[unheardHead_].device > heardBaseDevice_) {
        // Within the period under way, the stream frames lie evenly.
        const Written& next = unheard_[unheardHead_];
        const double share = (played - double(heardBaseDevice_)) / double(next.device - heardBaseDevice_);
        heardStream_ += int64_t(share * double(next.stream - heardBaseStream_));
    }
    heardDevice_ = whole;
    heardAt_ = now;
    advancing_ = advancing && delay > 0;
    return delay;
}

int64_t OutputUnit::heardFrame(int64_t rendered) const {
    std::lock_guard lock(heardMutex_);
    if (!clocked_) return rendered;
    double heard = double(heardStream_);
    if (advancing_)
        heard += std::chrono::duration<double>(std::chrono::steady_clock::now() - heardAt_).count() * heardRate_;
    return std::min({rendered, writtenStream_, int64_t(heard)});
}

float OutputUnit::takeHeardPeak(unsigned channel) {
    if (channel >= QUAVEL_METER_CHANNELS) return 0;
    std::lock_guard lock(heardMutex_);
    return std::exchange(heard_.peak[channel], 0.0f);
}

float OutputUnit::takeHeardMeanSquare(unsigned channel) {
    if (channel >= QUAVEL_METER_CHANNELS) return -1;
    std::lock_guard lock(heardMutex_);
    const uint64_t frames = std::exchange(heard_.frames[channel], 0);
    const float squares = std::exchange(heard_.squares[channel], 0.0f);
    return frames > 0 ? squares / float(frames) : -1.0f;
}

void OutputUnit::run() {
    Ending ending = Ending::cancelled;
    dropped_.reset();
    {
        // A stop gives up the thread's call to the device under way.
        const BoundedCalls::Cancel::Scope cancellable(cancel_);
        play();
        // The stream's end plays out here, a period at a time, so that a stop
        // meanwhile drops what is left at once.
        if (finishing() && !deviceError()) ending = playOut();
        // A stream played out is readied for the next write here, as soon as
        // the device played it, given the time any call is: the thread that
        // waits for the end may come late to run (a busy machine), and a call
        // it makes starts as late.
        if (ending == Ending::drained) dropped_ = sink_->dropWithin(AlsaPcm::kCallSeconds);
    }
    // A stop drops what the device holds here, at once, for the same reason,
    // the device playing on meanwhile.
    if (ending == Ending::cancelled && stopping() && !deviceError()) {
        bool atTheEnd = false;
        {
            std::lock_guard lock(mutex_);
            atTheEnd = closing_;
        }
        dropped_ = sink_->dropWithin(atTheEnd ? 0.0 : kStopDropSeconds);
    }
    ending_ = ending;
    ended_ = true;
    if (event_ && !finishing() && deviceError()) event_(OutputEvent::failed);
}

bool OutputUnit::padWithSilence(long frames) {
    Converter& conv = *converter_;
    const size_t frameBytes = size_t(pcmFormatBytes(info_.format)) * info_.channels;
    std::fill(conv.bytes.begin(), conv.bytes.end(), uint8_t(0));  // silence in every format we write
    while (frames > 0) {
        const long n = std::min(frames, long(conv.bytes.size() / frameBytes));
        if (!writeAll(conv.bytes.data(), static_cast<unsigned long>(n))) return false;
        written_ += uint64_t(n);
        frames -= n;
    }
    return true;
}

OutputUnit::Ending OutputUnit::playOut() {
    // A sound server that ran dry plays again only once its stream holds its
    // prebuffer (the whole buffer), which the stream's end may not reach: the
    // buffer is filled up with silence, and the stream counts as played out
    // once only that silence is left.
    long padding = 0;
    auto fillUp = [&](long queued) {
        const long room = queued >= 0 ? long(info_.bufferFrames) - queued : 0;
        if (room <= 0) return true;
        padding += room;
        return padWithSilence(room);
    };
    if (shallow_ > 0 && !fillUp(sink_->queued())) return Ending::cancelled;
    // A stream kept shallow, or shorter than its depth, may not have started.
    if (sink_->start() == -ETIMEDOUT) {
        stalled();
        return Ending::cancelled;
    }
    // What is queued plays out in about a buffer's time; a device that takes
    // nothing for a while longer (a sound server that stopped) is given up,
    // and so is one that takes a little now and then for twice as long.
    const double rate = double(info_.deviceRate) * pace_;
    const auto span = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(AlsaPcm::kCallSeconds + double(info_.bufferFrames) / rate));
    long lastQueued = sink_->queued();
    auto moved = std::chrono::steady_clock::now();
    const auto limit = moved + 2 * span;
    auto taken = moved;
    for (;;) {
        const long left = look(true);
        if (left == -ETIMEDOUT) {
            stalled();
            return Ending::cancelled;
        }
        const long queued = sink_->queued();
        const auto now = std::chrono::steady_clock::now();
        if (queued != lastQueued) {
            if (queued < lastQueued) taken = now;
            lastQueued = queued;
            moved = now;
        }
        if (left <= padding && queued <= padding) return Ending::drained;
        if (shallow_ > 0 && queued > padding && now - moved > kServerStill) {
            // Nothing taken for a while: a server that ran dry meanwhile (a
            // frozen one let go at once plays all it holds) waits for its
            // prebuffer again, and is filled up once more. One that takes
            // nothing at all (frozen) has no room, and is waited for.
            if (!fillUp(queued)) return Ending::cancelled;
            moved = now;
        }
        if (now - taken > span || now > limit) return Ending::givenUp;
        // A period at a time, sooner when the last frames are nearly heard.
        // Once only silence is left by the device's delay, a period: a frozen
        // server's delay, as its client library tells it, runs out while what
        // it holds stays.
        const double unheard = double(left - padding) / rate;
        const auto wait = std::chrono::duration<double>(unheard > 0 ? std::clamp(unheard, kShortestLook, kPeriodSeconds)
                                                                    : kPeriodSeconds);
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, wait, [this] { return stop_; })) return Ending::cancelled;
    }
}

void OutputUnit::play() {
    pthread_setname_np(pthread_self(), "Quavel.output");
    raiseToAudioPriority();

    Converter& conv = *converter_;
    const unsigned ch = conv.channels;
    auto start = std::chrono::steady_clock::now();
    lastLook_ = start;
    ran_ = {};
    lastTaken_ = ran_;
    restartWindow(ran_);
    quietSince_ = start;
    primed_ = false;
    bool paced = !sink_->pacesItself();
    const double rate = double(info_.deviceRate) * pace_;
    written_ = 0;
    bool soundWent = false;  // the device took more than its buffer
    uint64_t rendered = 0;  // stream frames asked of the callback
    quavel_buffer_list list{ch, conv.buffers.data()};
    std::vector<const float*> planes(ch);
    std::vector<const void*> words(ch);  // the same buffers when the render hands back integers
    for (unsigned c = 0; c < ch; ++c) words[c] = planes[c] = conv.planar[c].data();
    const bool integers = takesIntegers();
    // While the player is paused, a device that keeps its own clock (a card,
    // a sound server) is held: it keeps what it queued and takes nothing,
    // instead of being fed silence that wakes this thread and a sound server
    // many times a second. One that cannot hold is fed silence.
    const bool holds = sink_->pacesItself();
    std::optional<std::chrono::steady_clock::time_point> heldSince;

    for (;;) {
        if (!paced) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            paced = outrunsRealTime(written_, info_.bufferFrames, elapsed.count(), double(info_.deviceRate));
        }
        if (paced && written_ > info_.bufferFrames) {
            // Never more than one buffer ahead of the device's clock.
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(double(written_ - info_.bufferFrames) / rate));
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, due, [this] { return stop_ || finish_; })) break;
        } else {
            std::lock_guard lock(mutex_);
            if (stop_ || finish_) break;
        }
        if (!awaitDepth()) break;

        const quavel_timestamp ts{rendered, 0};
        uint32_t flags = integers ? QUAVEL_RENDER_ACCEPTS_INTEGER : 0u;
        quavel_render(rt_, &flags, &ts, 0, static_cast<uint32_t>(conv.renderFrames), &list);
        rendered += conv.renderFrames;

        if (holds && (flags & QUAVEL_RENDER_OUTPUT_IS_SILENCE) && quavel_rt_paused(rt_)) {
            if (!heldSince && sink_->hold(true)) heldSince = std::chrono::steady_clock::now();
            if (heldSince) {
                look(false);  // what it holds is not heard meanwhile
                // Asleep until something the paused callback answers (a
                // resume, a cut) or a stop: wake() says so.
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || finish_ || nudged_; });
                if (stop_) return;
                if (finish_) {
                    lock.unlock();
                    sink_->hold(false);  // what it holds plays out
                    return;
                }
                nudged_ = false;
                tookAt_ = stillAt_ = std::chrono::steady_clock::now();  // a held stream takes nothing
                tookOnce_ = false;
                continue;
            }
        } else if (heldSince) {
            // A stream that cannot go on from where it was starts afresh; one
            // whose device does not answer that either is given up.
            if (!sink_->hold(false)) {
                if (!sink_->drop()) {
                    stalled();
                    return;
                }
                primed_ = false;
            }
            const auto now = std::chrono::steady_clock::now();
            start += now - *heldSince;  // the pace's clock stood still too
            lastLook_ = now;
            lastTaken_ = ran_;
            quietSince_ = now;
            restartWindow(ran_);
            heldSince.reset();
            resumedAt_ = ran_;
        }

        unsigned long frames = conv.renderFrames;
        if (flags & QUAVEL_RENDER_OUTPUT_IS_INTEGER) {
            OutputConversion::fromPlanarInt(words.data(), ch, frames, info_.format, conv.bytes.data());
        } else if (conv.resampler) {
            const size_t done =
                conv.resampler->process(planes.data(), conv.renderFrames, conv.interleaved.data(), conv.interleaved.size() / ch);
            frames = done;
            OutputConversion::fromInterleaved(conv.interleaved.data(), done * ch, info_.format, conv.bytes.data());
        } else {
            OutputConversion::fromPlanar(planes.data(), ch, frames, info_.format, conv.bytes.data());
        }
        if (frames > 0 && !writeAll(conv.bytes.data(), frames)) return;
        written_ += frames;
        if (frames > 0) noteWritten(written_, int64_t(quavel_rt_frames_rendered(rt_)));
        if (shallow_ > 0) {
            lastQueued_ = sink_->queued();
            // A stream kept shallower than its buffer starts once it holds its depth.
            if (!primed_ && lastQueued_ >= long(depth_.load())) {
                if (sink_->start() == -ETIMEDOUT) {
                    stalled();
                    return;
                }
                primed_ = true;
                tookAt_ = stillAt_ = std::chrono::steady_clock::now();
                tookOnce_ = false;
            }
        }
        if (look(true) == -ETIMEDOUT) {
            stalled();
            return;
        }
        if (periodWritten_) periodWritten_();
        if (!soundWent && written_ > info_.bufferFrames) {
            soundWent = true;
            if (event_) event_(OutputEvent::soundGoes);
        }
    }
    // At the stream's end the converter's last frames follow.
    if (finishing() && !deviceError()) flushConverter(conv);
}

}  // namespace quavel
