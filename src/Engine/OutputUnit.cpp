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
#include "Engine/PeriodConverter.h"
#include "Engine/PlayOutWatch.h"
#include "Engine/ShortRingWait.h"
#include "Records/Loc.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/AudioPriority.h"
#include "Platform/ThreadTop.h"

namespace quavel {

namespace {

// The device's buffer, cut into the periods the output thread wakes for:
// periods of 40 ms wake it 25 times a second. A card is kept three periods
// ahead (0.12 s), written by this thread alone. A sound server is kept as
// shallow (see ServerDepth), so that a change made in the render (the
// volume, the tone) is heard as soon; its buffer holds eight (0.32 s).
constexpr double kPeriodSeconds = 0.04;
// A sound server reached through ALSA cannot take back what it queued: its
// periods are shorter, and so is the time the stream is kept ahead.
constexpr double kAlsaServerPeriodSeconds = 0.02;
constexpr unsigned kPeriods = ServerDepth::kPeriods;
constexpr unsigned kServerPeriods = 8;
constexpr int kRoomWaitMs = limits::kRoomWaitMs;

std::vector<PcmFormat> formatsFor(const OutputOptions& o) {
    using F = PcmFormat;
    if (o.dop) return {F::S24_3LE, F::S24_LE, F::S32_LE};
    if (o.sourceBits > 0 && o.sourceBits <= 16) return {F::S16_LE, F::S24_3LE, F::S24_LE, F::S32_LE, F::FLOAT_LE};
    if (o.sourceBits > 16 && o.sourceBits <= 24) return {F::S24_3LE, F::S24_LE, F::S32_LE, F::FLOAT_LE};
    if (o.sourceBits > 24) return {F::S32_LE, F::FLOAT_LE, F::S24_3LE, F::S24_LE, F::S16_LE};
    return {F::FLOAT_LE, F::S32_LE, F::S24_3LE, F::S24_LE, F::S16_LE};
}

bool isHwParamsCall(const std::string& call) { return call.rfind("snd_pcm_hw_params", 0) == 0; }

// A device that keeps its own clock can never have taken more than its buffer
// plus what it played since the start. One that has taken more than twice that
// (room for a first fetch and any clock drift) throws frames away at any
// speed, whatever its configuration suggested: a user's `default` may be a
// chain of plugins ending in `null`. (Not a sound server's own stream: its
// sink renders ahead, and a stream paced at real time from then on would
// never fill its queue again.)
bool outrunsRealTime(uint64_t written, unsigned long bufferFrames, double elapsedSeconds, double rate) {
    return double(written) > 2.0 * (double(bufferFrames) + elapsedSeconds * rate);
}

}  // namespace

OutputUnit::OutputUnit(quavel_rt* rt, DeviceBackend* backend)
    : rt_(rt), backend_(backend ? *backend : DeviceBackend::shared()), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

OutputUnit::~OutputUnit() {
    stop();
    uninitialize();
    if (wakeFd_ >= 0) ::close(wakeFd_);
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
    request.streamRate = streamRate;
    request.channels = ch;
    request.formats = formatsFor(options);
    request.exact = options.dop;
    request.periodSeconds = kPeriodSeconds;
    request.periods = kPeriods;
    request.serverPeriods = kServerPeriods;
    request.alsaServerPeriodSeconds = kAlsaServerPeriodSeconds;
    std::unique_ptr<PcmSink> sink;
    unansweredOpen_.reset();
    try {
        sink = backend_.openSink(device, request);
    } catch (const AlsaError& e) {
        // A refused stream format concerns this stream only; anything else, the device.
        if (isHwParamsCall(e.call())) throw OutputError::alsa(Loc::translate("Formato de stream"), e.code());
        // An open not answered in time, or refused because calls given up on
        // the same server have not returned: a device that does not answer
        // now (a sound server that stopped), waited for as a stalled one.
        if (e.code() == -ETIMEDOUT || (e.code() == -EAGAIN && !backend_.deviceAnswers(device))) {
            unansweredOpen_ = device;
            throw OutputError::unanswered(e.call() + ": " + e.reason());
        }
        throw OutputError::unavailable(Loc::translate("Seleccionar dispositivo"), e.code(), e.call() + ": " + e.reason());
    }
    const PcmSetup& setup = sink->setup();
    // The device may settle elsewhere than asked (a fixed-rate device): DoP
    // words must never be converted, so that stream is refused.
    if (options.dop && setup.rate != streamRate)
        throw OutputError::alsa(Loc::translate("Formato de stream"), -EINVAL);

    auto conv = PeriodConverter::create(ch, streamRate, setup.rate, setup.periodFrames, setup.format);
    if (!conv) throw OutputError::alsa(Loc::translate("Formato de stream"), -EINVAL);

    info_ = OutputInfo{sink->pcmName(), setup.format, setup.rate, double(streamRate), ch, conv->converting(),
                       setup.periodFrames, setup.bufferFrames};
    pace_ = std::isfinite(options.pace) && options.pace > 0 ? options.pace : 1.0;
    const double rate = double(setup.rate) * pace_;
    stall_.configure(options.stallSeconds > 0 ? options.stallSeconds : limits::kOutputStallSeconds,
                     double(setup.bufferFrames) / rate, double(setup.rate));
    // A stream kept shallower than its buffer needs a device that tells what
    // it holds (a sound server's); others are kept full, and so is one that
    // can write over what it queued: a change is written over its unplayed
    // part instead (rewrite()).
    depth_.configure(setup.periodFrames, setup.bufferFrames, rate, sink->queued() >= 0 && !sink->rewrites());
    rewrites_ = sink->rewrites() && !conv->converting();
    heard_.setRates(setup.rate, double(streamRate), setup.periodFrames, pace_);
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
    if (wakeFd_ >= 0) (void)!::read(wakeFd_, &count, sizeof count);  // a stop before this start is spent
    ended_ = false;
    unanswered_ = false;
    owed_ = 0;
    ending_ = Ending::cancelled;
    xruns_ = 0;
    heard_.reset(int64_t(quavel_rt_frames_rendered(rt_)), sink_->pacesItself());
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
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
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

bool OutputUnit::owing() const { return quavel_rt_frames_rendered(rt_) < owed_; }

bool OutputUnit::endsTurn() const { return stop_ || (finish_ && !owing()); }

void OutputUnit::rewrite(unsigned long unwritten) {
    // What the server plays within half a period of now stays as it is: the
    // frames written again reach it after that (what reaches it later is
    // dropped up to where it plays, the rest in place). A change reaches back
    // over what a sound server's sink rendered ahead where it takes that
    // back. At a stream's end only what was never written is rendered again.
    const long unplayed = finishing() ? 0 : sink_->rewritable();
    const long back = std::max(0L, std::min<long>(unplayed - long(info_.periodFrames / 2), long(written_)));
    if (back == 0 && unwritten == 0) return;
    const uint64_t rendered = quavel_rt_frames_rendered(rt_);
    const uint64_t frames = quavel_rt_rewind(rt_, uint64_t(back) + unwritten);
    if (frames == 0) return;
    tookBack_ = std::chrono::steady_clock::now();
    owed_ = std::max(owed_, rendered);
    const uint64_t queuedBack = frames > unwritten ? frames - unwritten : 0;
    if (queuedBack > 0) sink_->rewind(static_cast<unsigned long>(queuedBack));
    written_ -= queuedBack;
    heard_.rewound(written_, int64_t(rendered - frames));
}

bool OutputUnit::awaitRing(unsigned long frames) {
    const std::chrono::duration<double> period(double(info_.periodFrames) / (info_.deviceRate * pace_));
    ShortRingWait wait(info_.periodFrames, std::chrono::duration_cast<std::chrono::steady_clock::duration>(period),
                       tookBack_);
    while (quavel_rt_short(rt_, uint32_t(frames))) {
        const ShortRingWait::Step step = wait.look(sink_->queued(), std::chrono::steady_clock::now());
        if (step.render) return true;
        // Said as a device that takes nothing.
        if (step.still) watchStall();
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_; })) return false;
    }
    return true;
}

bool OutputUnit::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void OutputUnit::stalled() {
    std::lock_guard lock(mutex_);
    // A call given up because of a stop says nothing of the device.
    if (!stop_) deviceError_ = OutputError::unanswered();
}

void OutputUnit::settle(bool ending) {
    running_ = false;
    heard_.reset(int64_t(quavel_rt_frames_rendered(rt_)), false);
    const auto error = deviceError();
    if ((error && (error->deviceStalled() || error->deviceUnavailable() || error->streamLost())) ||
        ending_ == Ending::givenUp) {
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
    const bool dropped = dropped_ ? *dropped_ : sink_->dropWithin(ending ? limits::kEndDropSeconds : limits::kStopDropSeconds);
    if (!dropped || ending) {
        sink_.reset();
        converter_.reset();
        return;
    }
    if (converter_) converter_->clear();
}

void OutputUnit::flushConverter() {
    while (const unsigned long done = converter_->flush()) {
        if (!writeAll(converter_->bytes(), done)) return;
        written_ += done;
        noteWritten();
    }
}

void OutputUnit::wake() {
    {
        std::lock_guard lock(mutex_);
        nudged_ = true;
    }
    wake_.notify_all();
    const uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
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

bool OutputUnit::writeAll(const uint8_t* bytes, unsigned long frames, unsigned long* left) {
    const size_t frameBytes = size_t(pcmFormatBytes(info_.format)) * info_.channels;
    long failed = 0;  // the last failure, while nothing was taken since
    while (frames > 0) {
        const long n = sink_->write(bytes, frames);
        if (n > 0) {
            failed = 0;
            bytes += size_t(n) * frameBytes;
            frames -= static_cast<unsigned long>(n);
            // A stream kept shallow takes into its room whether the server
            // plays or not: once the server took from it, what it took is
            // told as its queue falls. Until then (a sink that plays what it
            // rendered ahead first, which the plugin does not tell) the
            // stream's filling counts.
            if (!depth_.kept() || !depth_.hasTaken()) noteTaken(uint64_t(n));
            continue;
        }
        if (n == -EAGAIN || n == 0) {
            if (!awaitRoom()) return false;
            // A change made meanwhile is heard from half a period past now:
            // the rest of this period, rendered before it, is rendered again.
            if (left && rewrites_ && !quavel_rt_paused(rt_) && !finishing() && quavel_rt_changed(rt_)) {
                *left = frames;
                return true;
            }
            continue;
        }
        // The same write refused the same way again, the stream recovered
        // in between: the device will not take it, and asking again would
        // only spin.
        if (n == failed) {
            refused(n);
            return false;
        }
        failed = n;
        if (!recoverFrom(n)) return false;
    }
    return true;
}

void OutputUnit::refused(long n) {
    std::lock_guard lock(mutex_);
    // A call given up because of a stop says nothing of the device.
    if (stop_) return;
    deviceError_ = OutputError::stalled("snd_pcm_writei: " + AlsaError("snd_pcm_writei", int(n)).reason());
}

bool OutputUnit::recoverFrom(long n) {
    // A stop gave up the call under way (the stream's start, its handle
    // with it): nothing of the device is known.
    if (stopping()) return false;
    if (n == -EPIPE || n == -ESTRPIPE) {
        ++xruns_;
        depth_.ranDry(std::chrono::steady_clock::now());
    }
    depth_.unprimed();  // a recovered stream starts again once it holds its depth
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
        const bool lost = stall_.justResumed(std::chrono::steady_clock::now()) || quavel_rt_paused(rt_);
        {
            std::lock_guard lock(mutex_);
            deviceError_ = lost ? OutputError::lost(detail) : OutputError::alsa("snd_pcm_writei", int(n));
        }
        if (!lost) holdFailed(n, std::move(detail));
        return false;
    }
    return true;
}

bool OutputUnit::stallDue() {
    const StallWatch::Verdict verdict = stall_.look(quavel_rt_paused(rt_), std::chrono::steady_clock::now());
    if (verdict.silent) noteAnswering(false);
    return verdict.stalled;
}

void OutputUnit::noteAnswering(bool yes) {
    // Not answering is said each time it is seen: a call to the same server
    // that returned meanwhile (the stream's own, or another thread's) clears
    // the mark, and a server frozen again would go unmarked.
    if (yes && !unanswered_) return;  // said already
    unanswered_ = !yes;
    sink_->answering(yes);
}

void OutputUnit::holdFailed(long n, std::string detail) {
    // The device said why it takes nothing: it is not waited for as one that
    // does not answer, only held a moment, for a stop to come first (an
    // unplugged card, whose return the player waits for).
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(limits::kGoneDeviceSeconds / pace_));
    std::unique_lock lock(mutex_);
    while (!stop_ && !finish_) {  // a stream at its end has nothing more to wait for
        if (std::chrono::steady_clock::now() >= due) {
            deviceError_ = OutputError::unavailable("snd_pcm_writei", int(n), std::move(detail));
            return;
        }
        // Paused meanwhile: the stream is lost as one that failed while
        // paused, and Play opens a new one.
        if (quavel_rt_paused(rt_)) {
            deviceError_ = OutputError::lost(std::move(detail));
            return;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(kRoomWaitMs), [this] { return stop_ || finish_ || nudged_; });
        nudged_ = false;
    }
}

void OutputUnit::watchStall() {
    // A device that stopped taking (a sound server stopped, a suspended
    // sink) may take again: the same device, whose stream goes on from where
    // it stood.
    if (stallDue() && stall_.waitFor() && event_) event_(OutputEvent::waits);
}

bool OutputUnit::awaitRoom() {
    watchStall();
    const bool room = sink_->waitForRoom(kRoomWaitMs, wakeFd_) > 0;
    if (room) noteAnswering(true);  // it asked for more
    uint64_t count = 0;
    if (!room && wakeFd_ >= 0) (void)!::read(wakeFd_, &count, sizeof count);  // a stop is seen below
    std::unique_lock lock(mutex_);
    if (room) return !stop_;
    return !wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_; });
}

bool OutputUnit::awaitDepth() {
    // A stream not started yet is filled to its depth first.
    if (!depth_.waits()) return true;
    for (;;) {
        const long queued = sink_->queued();
        if (queued < 0) return true;  // the write meets it
        // What the server still has to play, on its clock between its answers;
        // what it played meanwhile is heard.
        const long delay = look(true);
        const ServerDepth::Step step = depth_.look(queued, delay, quavel_rt_paused(rt_), std::chrono::steady_clock::now(),
                                                   std::chrono::milliseconds(kRoomWaitMs));
        noteTaken(depth_.takeTaken());
        if (step.took) noteAnswering(true);
        if (!step.wait) return true;
        watchStall();
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, *step.wait, [this] { return stop_ || finish_; })) return false;
    }
}

void OutputUnit::noteTaken(uint64_t frames) {
    if (frames > 0 && stall_.taken(frames, std::chrono::steady_clock::now()) && event_) event_(OutputEvent::soundGoes);
}

void OutputUnit::noteWritten() {
    // The render callback's levels of this period alone: nothing else takes them.
    HeardClock::Meter peak{}, meanSquare{};
    for (unsigned c = 0; c < std::min(info_.channels, QUAVEL_METER_CHANNELS); ++c) {
        peak[c] = quavel_rt_take_peak(rt_, c);
        meanSquare[c] = quavel_rt_take_meansquare(rt_, c);
    }
    heard_.noteWritten(written_, int64_t(quavel_rt_frames_rendered(rt_)), peak, meanSquare, std::chrono::steady_clock::now());
}

long OutputUnit::look(bool advancing) {
    const long delay = sink_->delay();
    // Read only where it tells something: a card's own buffer is no sound
    // server's queue.
    const long queued = depth_.kept() || sink_->serverPaced() ? sink_->queued() : -1;
    const auto now = std::chrono::steady_clock::now();
    // What the device plays before the first frame it holds of the stream (a
    // sound server's sink that rendered ahead): it takes nothing meanwhile.
    if (advancing && queued >= 0 && delay > queued)
        stall_.playsFirst(double(delay - queued) / (double(info_.deviceRate) * pace_), now);
    heard_.look(written_, delay, depth_.kept() ? queued : -1, advancing, now);
    return delay;
}

void OutputUnit::run() {
    try {
        runStream();
    } catch (...) {
        // Said as a device that takes nothing: the decode thread stops the stream.
        const std::string what = caughtAtThreadTop("Quavel.output");
        {
            std::lock_guard lock(mutex_);
            deviceError_ = OutputError::stalled(what);
        }
        ending_ = Ending::cancelled;
        ended_ = true;
        if (event_) event_(OutputEvent::failed);
    }
}

void OutputUnit::runStream() {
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
        if (ending == Ending::drained) dropped_ = sink_->dropWithin(limits::kDeviceCallSeconds);
    }
    // A stop drops what the device holds here, at once, for the same reason,
    // the device playing on meanwhile.
    if (ending == Ending::cancelled && stopping() && !deviceError()) {
        bool atTheEnd = false;
        {
            std::lock_guard lock(mutex_);
            atTheEnd = closing_;
        }
        dropped_ = sink_->dropWithin(atTheEnd ? limits::kEndDropSeconds : limits::kStopDropSeconds);
    }
    ending_ = ending;
    ended_ = true;
    if (event_ && !finishing() && deviceError()) event_(OutputEvent::failed);
}

bool OutputUnit::padWithSilence(long frames) {
    const long most = long(converter_->silence());
    while (frames > 0) {
        const long n = std::min(frames, most);
        if (!writeAll(converter_->bytes(), static_cast<unsigned long>(n))) return false;
        written_ += uint64_t(n);
        frames -= n;
    }
    return true;
}

OutputUnit::Ending OutputUnit::playOut() {
    // A stream held at a pause goes on once the player resumes; the
    // converter's last frames follow what it holds.
    if (!holdAtTheEnd()) return Ending::cancelled;
    flushConverter();
    PlayOutWatch watch(info_.bufferFrames, double(info_.deviceRate) * pace_, kPeriodSeconds, depth_.kept());
    if (depth_.kept() && !padWithSilence(watch.fillUp(sink_->queued()))) return Ending::cancelled;
    // A stream kept shallow, or shorter than its depth, may not have started.
    if (sink_->start() == -ETIMEDOUT) {
        stalled();
        return Ending::cancelled;
    }
    watch.start(sink_->queued(), std::chrono::steady_clock::now());
    for (;;) {
        // Paused meanwhile, it is held as anywhere else, and the clocks that
        // give it up stand still.
        const auto held = holdAtTheEnd();
        if (!held) return Ending::cancelled;
        watch.held(*held);
        const long left = look(true);
        if (left == -ETIMEDOUT) {
            stalled();
            return Ending::cancelled;
        }
        const PlayOutWatch::Step step = watch.look(left, sink_->queued(), std::chrono::steady_clock::now());
        if (step.drained) return Ending::drained;
        if (step.silence > 0 && !padWithSilence(step.silence)) return Ending::cancelled;
        if (step.givenUp) return Ending::givenUp;
        // A pause (wake()) is looked at at once.
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, step.wait, [this] { return stop_ || nudged_; });
        if (stop_) return Ending::cancelled;
        nudged_ = false;
    }
}

bool OutputUnit::awaitTurn(std::chrono::steady_clock::time_point start, bool& paced) {
    if (!paced && !sink_->serverPaced()) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        paced = outrunsRealTime(written_, info_.bufferFrames, elapsed.count(), double(info_.deviceRate));
    }
    if (paced && written_ > info_.bufferFrames) {
        // Never more than one buffer ahead of the device's clock.
        const double rate = double(info_.deviceRate) * pace_;
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(double(written_ - info_.bufferFrames) / rate));
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return endsTurn(); })) return false;
    } else {
        std::lock_guard lock(mutex_);
        if (endsTurn()) return false;
    }
    return awaitDepth();
}

bool OutputUnit::sleepHeld(bool untilFinish) {
    if (!heldSince_ && (sink_->hold(true) || stopPlayedOut())) heldSince_ = std::chrono::steady_clock::now();
    if (!heldSince_) return false;
    look(false);  // what it holds is not heard meanwhile
    // Asleep until something the paused callback answers (a resume, a cut)
    // or a stop: wake() says so.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return stop_ || (untilFinish && finish_) || nudged_; });
    nudged_ = false;
    return true;
}

OutputUnit::Held OutputUnit::holdWhilePaused(bool silence, std::chrono::steady_clock::time_point& start) {
    if (silence && quavel_rt_paused(rt_)) {
        if (!sleepHeld(true)) return Held::no;  // one that cannot hold is fed silence
        // A finish plays the stream's end out from where it stands, still
        // held while the player stays paused (playOut).
        if (stopping() || finishing()) return Held::end;
        depth_.held(std::chrono::steady_clock::now());  // a held stream takes nothing
        // Woken by a resume, the device plays what it holds at once: the
        // next period may wait for the device to play (the ring's last
        // frames, short of a period), and a held device never would.
        if (!quavel_rt_paused(rt_)) {
            const auto held = letGo();
            if (!held) return Held::end;
            start += *held;  // the pace's clock stood still too
        }
        return Held::asleep;
    }
    if (heldSince_) {
        const auto held = letGo();
        if (!held) return Held::end;
        start += *held;
    }
    return Held::no;
}

std::optional<std::chrono::steady_clock::duration> OutputUnit::holdAtTheEnd() {
    // A device that cannot hold plays out what it holds meanwhile, silence
    // after it, as it is fed silence while paused elsewhere.
    while (quavel_rt_paused(rt_) && sleepHeld(false))
        if (stopping()) return std::nullopt;
    if (!heldSince_) return std::chrono::steady_clock::duration::zero();
    return letGo();
}

bool OutputUnit::stopPlayedOut() {
    if (!sink_->stopsWhilePaused()) return false;
    const long delay = sink_->delay();
    // A drop the device did not answer gave the stream up: the next write says so.
    return delay >= 0 && silentWritten_ >= static_cast<unsigned long>(delay) && sink_->drop();
}

std::optional<std::chrono::steady_clock::duration> OutputUnit::letGo() {
    // A stream that cannot go on from where it was starts afresh; one
    // whose device does not answer that either is given up.
    if (!sink_->hold(false)) {
        if (!sink_->drop()) {
            stalled();
            return std::nullopt;
        }
        depth_.unprimed();
    }
    const auto now = std::chrono::steady_clock::now();
    const auto held = now - *heldSince_;
    stall_.resumed(now);
    depth_.resumed(now);
    heldSince_.reset();
    silentWritten_ = 0;
    return held;
}

bool OutputUnit::afterWrite(unsigned long frames) {
    written_ += frames;
    if (frames > 0) noteWritten();
    // A stream kept shallower than its buffer starts once it holds its depth.
    if (depth_.kept() && depth_.written(sink_->queued(), frames)) {
        if (sink_->start() == -ETIMEDOUT) {
            stalled();
            return false;
        }
        depth_.started(std::chrono::steady_clock::now());
    }
    noteTaken(depth_.takeTaken());
    if (look(true) == -ETIMEDOUT) {
        stalled();
        return false;
    }
    return true;
}

void OutputUnit::play() {
    pthread_setname_np(pthread_self(), "Quavel.output");
    raiseToAudioPriority();

    PeriodConverter& conv = *converter_;
    auto start = std::chrono::steady_clock::now();
    stall_.start(start);
    depth_.start(start);
    bool paced = !sink_->pacesItself();
    written_ = 0;
    bool soundWent = false;  // the device took more than its buffer
    uint64_t rendered = 0;   // stream frames asked of the callback
    quavel_buffer_list list = conv.renderBuffers();
    const bool integers = takesIntegers();
    // While the player is paused, a device that keeps its own clock (a card,
    // a sound server) is held: it keeps what it queued and takes nothing,
    // instead of being fed silence that wakes this thread and a sound server
    // many times a second. One that cannot hold is fed silence, or stopped
    // once it played what it queued before it (PcmSink::stopsWhilePaused()).
    const bool holds = sink_->pacesItself();
    heldSince_.reset();
    silentWritten_ = 0;
    bool rewound = false;  // the last period was cut short by a change, and taken back

    while (awaitTurn(start, paced)) {
        // A change the render makes of what it reads (the volume, the tone)
        // is written over what the device queued and has not played.
        // Right after one the next render has the change already: nothing
        // was written since.
        if (rewrites_ && !quavel_rt_paused(rt_) && quavel_rt_changed(rt_) && !rewound) rewrite();
        rewound = false;
        if (!awaitRing(conv.renderFrames())) return;
        const quavel_timestamp ts{rendered, 0};
        uint32_t flags = integers ? QUAVEL_RENDER_ACCEPTS_INTEGER : 0u;
        quavel_render(rt_, &flags, &ts, 0, static_cast<uint32_t>(conv.renderFrames()), &list);
        rendered += conv.renderFrames();

        const bool silence = holds && (flags & QUAVEL_RENDER_OUTPUT_IS_SILENCE);
        const Held held = holdWhilePaused(silence, start);
        if (held == Held::end) return;
        if (held == Held::asleep) continue;

        const unsigned long frames = conv.convert(flags);
        unsigned long left = 0;
        if (frames > 0 && !writeAll(conv.bytes(), frames, &left)) return;
        // What was not written is rendered again with the change, at once;
        // the counts go back with it before they are noted.
        if (left > 0) {
            rewrite(left);
            rewound = true;
        }
        silentWritten_ = silence && quavel_rt_paused(rt_) ? silentWritten_ + (frames - left) : 0;
        if (!afterWrite(frames - left)) return;
        if (periodWritten_) periodWritten_();
        if (!soundWent && written_ > info_.bufferFrames) {
            soundWent = true;
            // A device waited for since before this (a sink suspended as the
            // stream opened) plays again when the watch says so: one that
            // took its buffer in a moment may stand again at once, and a wait
            // said gone here would leave the next stall unsaid.
            if (event_ && !stall_.waiting()) event_(OutputEvent::soundGoes);
        }
    }
}

}  // namespace quavel
