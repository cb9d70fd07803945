#include "Engine/PlaybackCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <variant>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "Engine/DecoderFactory.h"
#include "Engine/DecodeError.h"
#include "Engine/ReplayGain.h"
#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"
#include "Platform/ThreadTop.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

constexpr size_t kStackBytes = 2u << 20;

// Subnormal floats in filter tails cost a hundredfold on x86; they are cut to zero.
void flushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
}

int64_t framesAt(double seconds, double rate) { return int64_t(std::floor(std::max(seconds, 0.0) * rate)); }

}  // namespace

PlaybackCore::PlaybackCore() : PlaybackCore(Services{}) {}

PlaybackCore::PlaybackCore(Services services)
    : openFile_(services.openFile ? std::move(services.openFile) : FileOpener(&DecoderFactory::open)),
      source_(services.source ? std::move(*services.source) : TrackSource::standard()),
      outputPace_(std::isfinite(services.outputPace) && services.outputPace > 0 ? services.outputPace : 1.0) {
    rt_.reset(quavel_rt_create());
    if (!rt_) {
        std::fputs("Quavel: the real-time state block cannot be allocated\n", stderr);
        std::abort();
    }
    session_ = std::make_unique<DeviceSession>(
        rt_.get(), services.makeOutput ? services.makeOutput(rt_.get()) : OutputPort::unit(rt_.get()), outputPace_,
        services.outputStallSeconds);
    session_->output().onPeriodTaken([this] { periodTaken(); });
    session_->output().onEvent([this](OutputEvent e) { outputEvent(e); });
    scratch_.assign(size_t(kChunkFrames) * kMaxChannels, 0.0f);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    ordinary_ = threadPriority();  // the thread starts at its creator's
    threadStarted_ = pthread_create(&thread_, &attr, &PlaybackCore::threadMain, this) == 0;
    pthread_attr_destroy(&attr);
    if (!threadStarted_) {
        std::fputs("Quavel: the decode thread cannot be started\n", stderr);
        std::abort();
    }
}

PlaybackCore::~PlaybackCore() {
    shutdown();
    // Memory the thread uses cannot go before it ends, however long that takes.
    if (threadStarted_ && !threadJoined_) {
        pthread_join(thread_, nullptr);
        threadJoined_ = true;
        session_->release();
    }
    session_.reset();
    {
        std::lock_guard lock(lock_);
        quavel_rt_set_ring(rt_.get(), nullptr);
        ring_.reset();
    }
    rt_.reset();
}

void* PlaybackCore::threadMain(void* self) {
    auto* core = static_cast<PlaybackCore*>(self);
    pthread_setname_np(pthread_self(), "Quavel.decode");
    flushDenormals();
    // A newer command, the choice of another output or the end gives up the
    // device calls this thread waits for.
    const BoundedCalls::Cancel::Scope cancellable(core->cancel_);
    core->run();
    {
        std::lock_guard lock(core->doneMutex_);
        core->threadDone_ = true;
    }
    core->doneChanged_.notify_all();
    return nullptr;
}

// ---- public operations -------------------------------------------------------------------

void PlaybackCore::send(Command command) {
    {
        std::lock_guard lock(lock_);
        // A command other than a pause decides what comes next: a device call
        // under way for the one before is not waited for.
        if (!command.as<Command::Pause>()) cancel_.cancel();
        pending_.push_back(std::move(command));
    }
    wake();
}

bool PlaybackCore::takeDevice(std::optional<AudioDevice> device) {
    CoreConfig next = config_;
    next.device = std::move(device);
    const bool rebuild = sharedPlaying_ && requiresOutputRebuild(config_, next);
    // The output left is not waited for (an open that hangs): the later choice wins.
    if (config_.device && (!next.device || next.device->uid != config_.device->uid)) cancel_.cancel();
    config_.device = std::move(next.device);
    return rebuild;
}

void PlaybackCore::chooseDevice(std::optional<AudioDevice> device) {
    bool rebuild = false;
    {
        std::lock_guard lock(lock_);
        rebuild = takeDevice(std::move(device));
    }
    if (rebuild) send(Command::reconfigure());
}

void PlaybackCore::setConfig(CoreConfig config) {
    bool rebuild = false;
    bool retune = false;
    {
        std::lock_guard lock(lock_);
        // A configuration naming another device chooses it.
        rebuild = takeDevice(config.device);
        rebuild = (sharedPlaying_ && requiresOutputRebuild(config_, config)) || rebuild;
        retune = changesTone(config_, config);
        config_ = std::move(config);
    }
    if (retune) {
        hurry();
        wake();
    }
    if (rebuild) send(Command::reconfigure());
}

void PlaybackCore::setQueue(std::vector<Track> queue) {
    std::lock_guard lock(lock_);
    queue_ = std::move(queue);
}

void PlaybackCore::setVolume(float volume, bool bitExact) { session_->setVolume(volume, bitExact); }

bool PlaybackCore::idle() const {
    std::lock_guard lock(lock_);
    return resting_ && pending_.empty() && !sharedPlaying_;
}

void PlaybackCore::setResting(bool resting) {
    std::lock_guard lock(lock_);
    resting_ = resting;
}

void PlaybackCore::shutdown() {
    // Quitting: a device call under way to a server that does not answer is
    // given up, on the decode thread, the output's or here (see BoundedCalls).
    const BoundedCalls::Sparing spared;
    {
        std::lock_guard lock(lock_);
        if (shutDown_) return;
        shutDown_ = true;
        exiting_ = true;
        cancel_.cancel();
    }
    wake();
    bool ended = false;
    {
        std::unique_lock lock(doneMutex_);
        ended = doneChanged_.wait_for(lock, std::chrono::duration<double>(limits::kDecodeEndSeconds), [this] { return threadDone_; });
    }
    if (ended && threadStarted_) {
        pthread_join(thread_, nullptr);
        threadJoined_ = true;
    }
    if (!ended) {
        // The thread may still touch the device: the destructor joins it first.
        std::fputs("Quavel: the decode thread did not end in time\n", stderr);
        return;
    }
    session_->release();
}

// ---- decode loop ---------------------------------------------------------------------------

void PlaybackCore::wake() {
    {
        std::lock_guard lock(wakeMutex_);
        woken_ = true;
    }
    wakeChanged_.notify_one();
}

void PlaybackCore::waitForWake(std::optional<double> seconds) {
    std::unique_lock lock(wakeMutex_);
    if (seconds)
        wakeChanged_.wait_for(lock, std::chrono::duration<double>(*seconds), [this] { return woken_; });
    else
        wakeChanged_.wait(lock, [this] { return woken_; });
    woken_ = false;
}

double PlaybackCore::refillFrames() const {
    // The ring is refilled a quarter at a time: the thread wakes a few times a
    // second and decodes a run of chunks, rather than once for every chunk (or,
    // as the output takes whole periods, several times for one). Three quarters
    // of the ring, seconds of audio, stay ahead of the output.
    return std::max(double(kChunkFrames), double(quavel_ring_capacity(ring_.get())) / 4);
}

std::optional<double> PlaybackCore::secondsUntilRoom() const {
    {
        std::lock_guard lock(lock_);
        if (sharedPaused_) return std::nullopt;
    }
    if (!session_->output().isRunning() || !active_ || !ring_) return std::nullopt;
    const double free = quavel_ring_available_write(ring_.get());
    const double rate = active_->decoder->outputRate() * outputPace_;
    if (!(rate > 0)) return std::nullopt;
    // The output wakes the thread when the room is there (periodTaken); this is
    // the safety net, a little later than the room is due. At least a
    // millisecond, so a ring the output empties at once is not polled in a busy
    // loop, and at most a second.
    return std::clamp(1.5 * (refillFrames() - free) / rate, 0.001, 1.0);
}

void PlaybackCore::periodTaken() {
    if (playingOut_.load() || cutWaited_.load()) {
        wake();
        return;
    }
    if (rewriteWaiting_.exchange(false)) {
        wake();
        return;
    }
    // The output runs only while the ring and its size stay as they are.
    if (!roomWanted_.load(std::memory_order_acquire) || !ring_) return;
    if (double(quavel_ring_available_write(ring_.get())) < refillFrames()) return;
    if (roomWanted_.exchange(false)) wake();
}

void PlaybackCore::outputEvent(OutputEvent event) {
    if (event == OutputEvent::failed) {
        wake();
        return;
    }
    std::lock_guard lock(lock_);
    if (event == OutputEvent::waits) {
        // Playback stays where it stands and goes on when the output takes audio again.
        sayWaiting(sharedOutput_);
        return;
    }
    // Sound goes: what was said of an output that failed or was waited for no longer holds.
    if (errorDevice_) {
        errors_.clear();
        errorDevice_.reset();
    }
    waitSaid_.reset();
}

void PlaybackCore::run() {
    for (;;) {
        try {
            step();
        } catch (...) {
            failedAtTop(caughtAtThreadTop("Quavel.decode"));
        }
        std::lock_guard lock(lock_);
        if (exiting_) return;
    }
}

void PlaybackCore::failedAtTop(const std::string& what) {
    // Playback ends where it stood, said; the thread goes on serving commands.
    try {
        stopAll();
    } catch (...) {
        caughtAtThreadTop("Quavel.decode");
    }
    report(Loc::translate("La reproducción se detuvo por un error: %@", {what}));
}

void PlaybackCore::step() {
    processCommands();
    if (stoppedOnStall() || reopenedAfterLoss() || reopenedAfterStall()) return;
    // A response the chain waited for is ready: it is heard as a change of tone is.
    if (retuneWanted_.exchange(false) || (dsp_ && dsp_->shouldRebuild())) retune();
    if (!(active_ && ring_ && rewritePending() && !rewriteAheadEnough())) unhurry();
    if (active_ && ring_) {
        if (rewriteAheadEnough()) {
            // Frames taken back are written again only so far ahead of the
            // output: another change (a knob being turned) would take them
            // back again. The output's next period wakes the thread.
            rewriteWaiting_ = true;
            if (rewriteAheadEnough()) waitForWake(kRetuneAheadSeconds / 4 / outputPace_);
            rewriteWaiting_ = false;
        } else if (quavel_ring_available_write(ring_.get()) >= uint32_t(kChunkFrames)) {
            writeChunk();
        } else {
            if (needsStart_) startOutput();
            roomWanted_ = true;
            const auto wait = secondsUntilRoom();
            if (!wait || double(quavel_ring_available_write(ring_.get())) < refillFrames()) waitForWake(wait);
            roomWanted_ = false;
        }
    } else if (waitedOutput_) {
        waitForWake(limits::kStallRetrySeconds);  // until the output waited for may answer again
    } else {
        setResting(true);
        waitForWake(std::nullopt);  // stopped: nothing to do until a command comes
        setResting(false);
    }
}

void PlaybackCore::writeChunk() {
    if (rewritePending()) {
        rewriteChunk();
        return;
    }
    // What the old decoder would read of a file rewritten meanwhile is not the track.
    if (rewrittenInPlace()) return;
    const CoreConfig cfg = configCopy();
    maybeBeginCrossfade(cfg);
    TrackDecoder& decoder = *active_->decoder;
    const int channels = decoder.channels();
    // Integer samples go to the ring untouched when nothing here would change
    // them; the output then passes them on as they are while the volume stays
    // at unity. Anything else takes the float path.
    const bool exact = decoder.deliversIntegers() && activeRG_ == 1.0f && !crossfade_.active() && !currentDSP(channels);
    int64_t frames = 0;
    try {
        if (exact) {
            intScratch_.resize(size_t(kChunkFrames) * size_t(channels));
            frames = decoder.readInt(intScratch_.data(), kChunkFrames);
        } else {
            frames = decoder.read(scratch_.data(), kChunkFrames);
        }
    } catch (const std::exception& e) {
        if (rewrittenInPlace()) return;
        report(Loc::translate("Error de lectura: %@", {e.what()}));
        if (crossfade_.active()) {
            promotePartner();
            return;
        }
        handleEndOfTrack();
        return;
    }
    if (frames == 0) {
        // A file cut short by a rewrite under way ends early.
        if (rewrittenInPlace()) return;
        if (!exact && crossfade_.active()) {
            promotePartner();
            return;
        }
        handleEndOfTrack();
        return;
    }
    // The history keeps the frames as decoded, before any gain (DoP words are
    // never rendered again: nothing of a tone applies to them).
    if (!decoder.isDoP()) {
        history_.reserve(int64_t(quavel_ring_capacity(ring_.get())) + kLatencyHistoryFrames +
                             std::max<int64_t>(kRetuneWarmFrames, framesAt(kRetuneWarmSeconds, decoder.outputRate())),
                         channels);
        DryHistory::Chunk kept;
        kept.frames = scratch_.data();
        kept.count = frames;
        kept.gains = ReplayGainTags::of(active_->track);
        kept.integers = exact;
        kept.integerFrames = intScratch_.data();
        history_.record(kept);
    }
    if (!exact) {
        if (activeRG_ != 1.0f)
            for (int64_t i = 0, n = frames * channels; i < n; ++i) scratch_[size_t(i)] *= activeRG_;
        if (crossfade_.active()) {
            const Crossfade::Mixed mixed = crossfade_.mixNext(scratch_.data(), frames, channels);
            history_.addFade(mixed, ReplayGainTags::of(crossfade_.incomingTrack()));
        }
    }
    liveFrame_ += frames;
    if (exact) {
        streamWritten_ += quavel_ring_write_int(ring_.get(), intScratch_.data(), uint32_t(frames));
    } else {
        writeRendered(frames);
    }
    if (needsStart_ && double(quavel_ring_available_read(ring_.get())) >= active_->decoder->outputRate() * kStartSeconds)
        startOutput();
}

// ---- commands ------------------------------------------------------------------------------

void PlaybackCore::processCommands() {
    // One at a time, so that a long open can see the commands still waiting.
    for (;;) {
        std::optional<Command> command;
        {
            std::lock_guard lock(lock_);
            if (pending_.empty() || exiting_) return;
            command = pending_.front();
            pending_.erase(pending_.begin());
            // Pauses that came together, while this thread was in a device
            // call: the last decides.
            while (command->as<Command::Pause>() && !pending_.empty() && pending_.front().as<Command::Pause>()) {
                command = pending_.front();
                pending_.erase(pending_.begin());
            }
            spendCancel();
        }
        // One that leaves the pause as it stands (a Pause taken back by a Play
        // before it was taken up) changes nothing, a wait under way included.
        if (const auto* p = command->as<Command::Pause>(); p && (quavel_rt_paused(rt_.get()) != 0) == p->paused) continue;
        // The listener decides what comes next. A Play or a Seek tries the
        // output again, and says so again if it still does not answer; after
        // anything else, nothing goes on by itself, and the wait said is over
        // (also the stall watch's, whose stream a pause holds).
        if (command->as<Command::Pause>() || command->as<Command::Reconfigure>()) {
            std::lock_guard lock(lock_);
            endWait();
        }
        waitOver();
        execute(*command);
        // A Play that finds nothing to go on with (a Pause ended the wait for
        // the output before anything of the entry played, and the Play met a
        // status that still showed the wait) starts the entry again from the
        // place shown, as a Play does when stopped.
        if (const auto* p = command->as<Command::Pause>(); p && !p->paused && !active_) {
            const CoreStatus shown = status();
            if (shown.index) play(*shown.index, shown.position);
        }
    }
}

void PlaybackCore::execute(const Command& command) {
    if (const auto* p = command.as<Command::Play>()) {
        play(p->index, p->at);
    } else if (const auto* s = command.as<Command::Seek>()) {
        const CoreStatus st = status();
        if (!st.index) return;
        if (*st.index == activeIndex_ && active_ && !crossfade_.active())
            seekInPlace(s->seconds);
        else
            play(*st.index, s->seconds);
    } else if (const auto* p = command.as<Command::Pause>()) {
        quavel_rt_set_paused(rt_.get(), p->paused ? 1 : 0);
        session_->output().wake();
        std::lock_guard lock(lock_);
        sharedPaused_ = p->paused;
    } else if (command.as<Command::Stop>()) {
        stopAll();
        std::lock_guard lock(lock_);
        endWait();
    } else if (command.as<Command::Reconfigure>()) {
        const CoreStatus st = status();
        session_->forget();
        if (st.index && active_) play(*st.index, st.position);
    }
}

bool PlaybackCore::goesOnElsewhere(const std::string& failedUID, int index, double at) {
    {
        std::lock_guard lock(lock_);
        // Another output chosen but not known yet (its listing is under way):
        // the attempt waits for it as for an output that does not answer.
        if (!config_.device && cancel_.cancelled()) return false;
        // Still the chosen output: what is said of it stands, unless a command
        // since gave the attempt up (it decides what comes next).
        if (!config_.device || config_.device->uid == failedUID) return cancel_.cancelled();
        // A stop, play or seek waiting decides what comes next; reconfigures
        // waiting are spent by the start on the chosen output, and pauses
        // waiting apply to it.
        const bool decided = std::any_of(pending_.begin(), pending_.end(), [](const Command& c) {
            return !c.as<Command::Pause>() && !c.as<Command::Reconfigure>();
        });
        if (!decided) {
            std::erase_if(pending_, [](const Command& c) { return c.as<Command::Reconfigure>() != nullptr; });
            pending_.insert(pending_.begin(), Command::play(index, at));
        }
    }
    wake();
    return true;
}

bool PlaybackCore::overridingCommandPending() {
    std::lock_guard lock(lock_);
    if (exiting_) return true;
    for (const auto& c : pending_)
        if (!c.as<Command::Pause>()) return true;
    return false;
}

void PlaybackCore::runPendingPauses() {
    for (;;) {
        std::optional<Command> command;
        {
            std::lock_guard lock(lock_);
            if (pending_.empty() || !pending_.front().as<Command::Pause>()) return;
            command = pending_.front();
            pending_.erase(pending_.begin());
        }
        execute(*command);
    }
}

std::optional<bool> PlaybackCore::pauseAsked() const {
    std::optional<bool> asked;
    for (const Command& c : pending_) {
        if (const auto* p = c.as<Command::Pause>())
            asked = p->paused;
        else
            asked.reset();  // a play, stop or seek decides first
    }
    return asked;
}

CoreConfig PlaybackCore::configCopy() const {
    std::lock_guard lock(lock_);
    return config_;
}

CoreConfig PlaybackCore::attemptConfig() {
    std::lock_guard lock(lock_);
    spendCancel();
    return config_;
}

void PlaybackCore::spendCancel() {
    // Anything that came since is still to be done: its cancel stands.
    const bool newer = exiting_ || std::any_of(pending_.begin(), pending_.end(),
                                               [](const Command& c) { return !c.as<Command::Pause>(); });
    if (!newer) cancel_.clear();
}

std::optional<Track> PlaybackCore::queueEntry(int index) const {
    std::lock_guard lock(lock_);
    if (index < 0 || size_t(index) >= queue_.size()) return std::nullopt;
    return queue_[size_t(index)];
}

void PlaybackCore::report(std::string text) {
    std::lock_guard lock(lock_);
    errors_.report(std::move(text));
    errorDevice_.reset();
}

void PlaybackCore::reportAbout(const std::string& deviceUID, std::string text) {
    std::lock_guard lock(lock_);
    errors_.report(std::move(text));
    errorDevice_ = deviceUID;
}

void PlaybackCore::play(int index, double at) {
    auto track = queueEntry(index);
    if (!track) return;
    // Failing entries are skipped in a loop, one report each, until one plays
    // or the queue ends; a newer command (other than pause) ends the search.
    for (;;) {
        // The output tried, also when another is chosen meanwhile.
        const CoreConfig cfg = attemptConfig();
        try {
            startTrack(index, *track, at, cfg);
            return;
        } catch (const Interrupted&) {
            return;
        } catch (const OutputError& e) {
            // No other entry would play on a device that cannot be opened,
            // nor on one that does not answer (it is waited for).
            if (e.deviceUnavailable() || e.deviceUnanswered()) {
                const std::string tried = cfg.device ? cfg.device->uid : std::string();
                if (goesOnElsewhere(tried, index, at)) return;
                if (e.deviceUnanswered())
                    waitForOutput(attempted(cfg), Asked{index, at});
                else
                    reportAbout(tried, unavailableText(e, cfg));
                return;
            }
            report(track->displayTitle() + ": " + e.what());
        } catch (const std::exception& e) {
            report(track->displayTitle() + ": " + e.what());
        }
        const Track failed = *track;
        track = queueEntry(index + 1);
        if (!track) {
            // Nothing after it plays: the status stays on the entry that
            // failed (not on none, with it still to come), and Play tries it again.
            stopAll();
            std::lock_guard lock(lock_);
            Segment segment;
            segment.index = index;
            segment.trackID = failed.id;
            segment.duration = failed.duration;
            segments_ = {std::move(segment)};
            return;
        }
        if (overridingCommandPending()) return;
        ++index;
        at = 0;
    }
}

void PlaybackCore::startTrack(int index, const Track& track, double at, const CoreConfig& cfg) {
    // Without a device nothing can play: fail before any copy or open.
    if (!cfg.device) throw DecodeError::io(Loc::translate("No hay dispositivo de salida seleccionado"));
    Opened opened = openDecoder(track, cfg);
    int64_t offset = framesAt(at, opened.decoder->outputRate());
    if (offset >= 1) opened.decoder->seek(offset);
    session_->stop();
    try {
        configureOutput(opened, cfg, offset);
    } catch (const OutputError& e) {
        if (e.deviceUnanswered()) showWaiting();
        if (e.deviceUnavailable() || e.deviceUnanswered()) stopAt(opened, index, offset);
        throw;
    }
    resetStream();
    installActive(std::move(opened), index, offset, false);
}

void PlaybackCore::stopAt(const Opened& opened, int index, int64_t offset) {
    stopAll();
    Segment segment = segmentFor(opened, index, 0, offset, false);
    std::lock_guard lock(lock_);
    segments_ = {std::move(segment)};
}

namespace {

std::string deviceName(const CoreConfig& cfg) { return cfg.device ? cfg.device->name : std::string(); }

// What happened to the output and what to do, and the system's words on the next line.
std::string withDetail(std::string text, const OutputError& error) {
    if (!error.detail().empty()) text += "\n" + error.detail();
    return text;
}

}  // namespace

std::string PlaybackCore::unavailableText(const OutputError& error, const CoreConfig& cfg) {
    return withDetail(
        Loc::translate("No se puede abrir la salida «%@»: elige otra salida en Ruta de señal ▸ Salida", {deviceName(cfg)}),
        error);
}

bool PlaybackCore::stoppedOnStall() {
    if (!active_ || !session_->output().isRunning()) return false;
    const auto error = session_->output().deviceError();
    // Stalled, or gone (it said so, and nothing stopped it meanwhile).
    if (!error || !(error->deviceStalled() || error->deviceUnavailable())) return false;
    OutputState output;
    {
        std::lock_guard lock(lock_);
        output = sharedOutput_;
    }
    if (error->deviceUnanswered()) showWaiting();
    stopAtHeard();
    if (error->deviceUnanswered()) {
        // Given up because it did not answer a call in time (a sound server
        // stopped): the same output once it answers again, and playback goes on there.
        waitForOutput(output);
        return true;
    }
    reportAbout(output.deviceUID,
                withDetail(Loc::translate("La salida «%@» no recibe audio: elige otra salida en Ruta de señal ▸ Salida",
                                          {output.deviceName}),
                           *error));
    return true;
}

void PlaybackCore::sayWaiting(const OutputState& output) {
    std::string text = Loc::translate("La salida «%@» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.",
                                      {output.deviceName});
    // The stall watch said so already, and then a call to it was given up: one wait, one report.
    if (errorDevice_ == output.deviceUID && errors_.text() == text) return;
    errors_.report(text);
    errorDevice_ = output.deviceUID;
    waitSaid_ = std::move(text);
}

void PlaybackCore::endWait() {
    if (waitSaid_ && errors_.text() == waitSaid_) {
        errors_.clear();
        errorDevice_.reset();
    }
    waitSaid_.reset();
}

void PlaybackCore::waitForOutput(const OutputState& output, std::optional<Asked> entry) {
    waitedOutput_ = output;
    waitedEntry_ = entry;
    std::lock_guard lock(lock_);
    sharedWaited_ = true;
    // An output left meanwhile is not said to be waited for: the one chosen is.
    if (config_.device && config_.device->uid == output.deviceUID) sayWaiting(output);
}

void PlaybackCore::waitOver() {
    waitedOutput_.reset();
    waitedEntry_.reset();
    std::lock_guard lock(lock_);
    sharedWaited_ = false;
}

void PlaybackCore::showWaiting() {
    std::lock_guard lock(lock_);
    sharedWaited_ = true;
}

OutputState PlaybackCore::attempted(const CoreConfig& cfg) {
    OutputState output;
    if (cfg.device) {
        output.deviceName = cfg.device->name;
        output.deviceUID = cfg.device->uid;
        output.transport = cfg.device->transport;
    }
    return output;
}

bool PlaybackCore::reopenedAfterStall() {
    if (!waitedOutput_ || active_) return false;
    bool elsewhere = false;
    bool chosen = false;
    {
        std::lock_guard lock(lock_);
        // Another output chosen meanwhile: the wait is over, and the later
        // choice plays. One chosen but not known yet is waited for.
        chosen = config_.device.has_value();
        if (!chosen) return false;
        elsewhere = config_.device->uid != waitedOutput_->deviceUID;
        if (elsewhere) endWait();
    }
    // Its calls given up have not returned: it does not answer yet.
    if (!elsewhere && !session_->output().answers()) return false;
    const std::optional<Asked> asked = waitedEntry_;
    waitOver();
    // What is shown, or else what the start given up asked for.
    const CoreStatus shown = status();
    if (shown.index)
        play(*shown.index, shown.position);
    else if (asked)
        play(asked->index, asked->at);
    // Not answered again: the next look comes after a while, not at once.
    return !waitedOutput_;
}

bool PlaybackCore::reopenedAfterLoss() {
    if (!active_ || !session_->output().isRunning()) return false;
    const auto error = session_->output().deviceError();
    if (!error || !error->streamLost()) return false;
    // Its device went away while paused (a sound server that restarted): at
    // Play, a stream opened afresh goes on from the position shown.
    const CoreStatus shown = status();
    if (shown.paused) return false;
    session_->forget();
    if (shown.index) play(*shown.index, shown.position);
    return true;
}

void PlaybackCore::stopAtHeard() {
    // The entry being heard stays, at the frame the device last took.
    const auto rendered = int64_t(quavel_rt_frames_rendered(rt_.get()));
    std::optional<Segment> heard;
    {
        std::lock_guard lock(lock_);
        for (const auto& s : segments_)
            if (!heard || s.start <= rendered) heard = s;
    }
    session_->forget();
    stopAll();
    if (heard) {
        heard->offset += std::max<int64_t>(0, rendered - heard->start);
        heard->start = 0;
        heard->crossfade = false;
        std::lock_guard lock(lock_);
        segments_ = {std::move(*heard)};
    }
}

void PlaybackCore::seekInPlace(double seconds) {
    // The frame sought is found while the output plays on: the decoder may
    // parse many frames around it in a large file, and that time was heard
    // as silence when the output stopped first.
    TrackDecoder& decoder = *active_->decoder;
    int64_t offset = framesAt(seconds, decoder.outputRate());
    try {
        decoder.seek(offset);
    } catch (const std::exception& e) {
        report(e.what());
        offset = decoder.position();  // playback goes on from where the decoder is
    }
    session_->stop();
    crossfade_.cancel();
    decoder.continueDoPMarker(0x05);  // the output restarts: DoP markers start afresh
    resetStream();
    activeRG_ = ReplayGain::forTrack(active_->track, tone_, decoder.isDoP()).factor;
    // Built from the active track itself, so a queue replaced by a shorter one
    // does not stall what is being heard.
    Segment segment = segmentFor(*active_, activeIndex_, 0, offset, false);
    {
        std::lock_guard lock(lock_);
        segments_ = {std::move(segment)};
    }
    needsStart_ = true;
}

void PlaybackCore::stopAll() {
    session_->stop();
    active_.reset();
    crossfade_.cancel();
    activeIndex_ = -1;
    resetStream();
    needsStart_ = false;
    session_->endExclusive();
    std::lock_guard lock(lock_);
    segments_.clear();
    sharedPlaying_ = false;
    sharedPaused_ = false;
    sharedOutput_.exclusive = false;
}

}  // namespace quavel
