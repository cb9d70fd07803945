// Opening a queue entry's decoder, configuring the device session and the
// ring for it, starting the output, and the DSP step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "Engine/DecodeError.h"
#include "Engine/OutputUnit.h"
#include "Engine/PlaybackCore.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

// A copy awaited on the decode thread; the copying thread may outlive the wait.
struct PendingCopy {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::pair<std::string, bool> result;
    std::exception_ptr error;
};

}  // namespace

PlaybackCore::Opened PlaybackCore::openDecoder(const Track& track, const CoreConfig& cfg) {
    Opened opened;
    opened.track = track;
    opened.network = source_.isNetwork(track.path);
    std::string path = track.path;
    if (source_.shouldCache(track.path)) {
        {
            std::lock_guard lock(lock_);
            sharedLoading_ = Loc::translate("Copiando «%@» a la caché local…", {track.displayTitle()});
        }
        // The copy runs on its own thread so that stop, seek and pause never
        // wait for it; a newer command abandons the wait and the copy goes on.
        auto copy = std::make_shared<PendingCopy>();
        std::thread([copy, resolve = source_.resolve, original = track.path] {
            std::pair<std::string, bool> result;
            std::exception_ptr error;
            try {
                result = resolve(original);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(copy->mutex);
            copy->result = std::move(result);
            copy->error = error;
            copy->finished = true;
            copy->done.notify_all();
        }).detach();
        for (;;) {
            {
                std::unique_lock lock(copy->mutex);
                if (copy->done.wait_for(lock, std::chrono::milliseconds(20), [&] { return copy->finished; })) break;
            }
            runPendingPauses();
            if (overridingCommandPending()) {
                std::lock_guard lock(lock_);
                sharedLoading_.reset();
                throw Interrupted{};
            }
        }
        {
            std::lock_guard lock(lock_);
            sharedLoading_.reset();
        }
        std::lock_guard lock(copy->mutex);
        if (copy->error) std::rethrow_exception(copy->error);
        path = copy->result.first;
        opened.cached = copy->result.second;
    }
    // Taken before the open, so that a rewrite under way meanwhile shows.
    RewriteWatch watch(path);
    auto device = cfg.device;
    opened.decoder = openFile_(path, cfg.dsdMode, cfg.dsdGainDB, [device](double rate) {
        if (!device) return false;
        for (const auto& range : device->rateRanges)
            if (range.contains(rate)) return true;
        return false;
    });
    const int channels = opened.decoder->channels();
    if (channels < 1 || channels > kMaxChannels) throw tooManyChannels(channels);
    opened.frames = opened.decoder->totalFrames();
    opened.rewrite = std::move(watch);
    return opened;
}

bool PlaybackCore::rewrittenInPlace() {
    if (!active_->rewrite || !active_->rewrite->changed()) return false;
    if (!active_->rewrite->settled(RewriteWatch::Clock::now())) {
        // The ring plays on meanwhile; a command still wakes the thread.
        waitForWake(std::chrono::duration<double>(RewriteWatch::kQuiet).count() / 3);
        return true;
    }
    TrackDecoder& old = *active_->decoder;
    Opened again;
    try {
        again = openDecoder(active_->track, configCopy());
    } catch (const Interrupted&) {
        return true;  // tried again after the commands, unless they changed everything
    } catch (const std::exception& e) {
        // As any entry that cannot be opened: said, and the next one follows.
        report(active_->track.displayTitle() + ": " + e.what());
        handleEndOfTrack();
        return true;
    }
    if (!compatible(*again.decoder, old)) {
        handleEndOfTrack();
        return true;
    }
    // On from the frame after the last one written: the join is gapless.
    again.decoder->seek(old.position());
    if (old.isDoP()) again.decoder->continueDoPMarker(old.dopMarker());
    again.cached = active_->cached;
    active_ = std::move(again);
    return true;
}

void PlaybackCore::configureOutput(Opened& opened, const CoreConfig& cfg, int64_t& offset) {
    const OutputState state = session_->configure(
        *opened.decoder, cfg,
        [this](double rate, int channels) {
            if (!ring_ || ringRate_ != rate || ringChannels_ != channels) replaceRing(rate, channels);
        },
        [&](const CoreConfig& pcm) -> const TrackDecoder& {
            const double seconds = double(offset) / opened.decoder->outputRate();
            Opened again = openDecoder(opened.track, pcm);
            offset = int64_t(std::floor(seconds * again.decoder->outputRate()));
            if (offset >= 1) again.decoder->seek(offset);
            again.cached = opened.cached;
            opened = std::move(again);
            return *opened.decoder;
        });
    {
        std::lock_guard lock(lock_);
        sharedOutput_ = state;
    }
    session_->applyVolume();
}

void PlaybackCore::replaceRing(double rate, int channels) {
    RingBuffer fresh(quavel_ring_create(uint32_t(rate * 2), uint32_t(channels)));
    if (!fresh) throw std::bad_alloc();
    quavel_ring_set_history(fresh.get(), uint32_t(rate * OutputUnit::kRewriteSeconds));
    RingBuffer old;
    {
        std::lock_guard lock(lock_);
        quavel_rt_set_ring(rt_.get(), fresh.get());
        old = std::exchange(ring_, std::move(fresh));
    }
    old.reset();  // the output is stopped: no render call holds it
    ringRate_ = rate;
    ringChannels_ = channels;
}

void PlaybackCore::resetStream() {
    if (ring_) quavel_ring_reset(ring_.get());
    quavel_rt_reset_counters(rt_.get());
    streamWritten_ = 0;
    liveFrame_ = 0;
    dspLead_ = 0;
    history_.clear();
    spliceFrames_ = 0;
    // A new stream is rendered with the settings as they are now (a change
    // arriving after this copy asks again).
    retuneWanted_ = false;
    tone_ = configCopy();
    dsp_.reset();
}

bool PlaybackCore::startOutput() {
    needsStart_ = false;
    try {
        session_->start();
    } catch (const std::exception& e) {
        // Nothing would be heard: playback stops where it is, and Play goes on
        // from there (on this output once it answers again, or on another).
        OutputState output;
        {
            std::lock_guard lock(lock_);
            output = sharedOutput_;
        }
        // Its stream opened afresh was not answered (a sound server that
        // stopped): it is waited for, and playback goes on there.
        const auto* error = dynamic_cast<const OutputError*>(&e);
        const bool unanswered = error && error->deviceUnanswered();
        if (unanswered) showWaiting();
        stopAtHeard();
        const CoreStatus heard = status();
        if (heard.index && goesOnElsewhere(output.deviceUID, *heard.index, heard.position)) return false;
        if (unanswered)
            waitForOutput(output);
        else
            reportAbout(output.deviceUID, Loc::translate("No se pudo iniciar la salida: %@", {e.what()}));
        return false;
    }
    std::lock_guard lock(lock_);
    sharedPlaying_ = true;
    // What was said of another output no longer holds while this one plays.
    if (errorDevice_ && *errorDevice_ != sharedOutput_.deviceUID) {
        errors_.clear();
        errorDevice_.reset();
    }
    return true;
}

DSPProcessor* PlaybackCore::currentDSP(int channels) {
    const TrackDecoder& decoder = *active_->decoder;
    if (decoder.isDoP()) {  // DoP words are never processed
        dsp_.reset();
        return nullptr;
    }
    // A new stream (after a change of format the output waits to be started):
    // nothing plays yet, so a response still being prepared for this rate is
    // waited for, briefly, rather than switched on mid-track.
    const double rate = decoder.outputRate();
    if (!dsp_ || dspRate_ != rate || dspChannels_ != channels) makeDSP(rate, channels, kIRWaitSeconds);
    return dsp_->isEmpty() ? nullptr : dsp_.get();
}

void PlaybackCore::makeDSP(double rate, int channels, double irWaitSeconds) {
    dsp_ = std::make_unique<DSPProcessor>(tone_.chain, rate, channels, 0, irWaitSeconds);
    dspRate_ = rate;
    dspChannels_ = channels;
    dspLead_ = 0;  // nothing given to it yet
    std::lock_guard lock(lock_);
    sharedDSP_ = dsp_->stageLines();
}

int64_t PlaybackCore::dspStep(int64_t frames) {
    DSPProcessor* dsp = currentDSP(active_->decoder->channels());
    if (!dsp) return 0;
    const int clips = dsp->process(scratch_.data(), int(frames));
    if (clips > 0) {
        std::lock_guard lock(lock_);
        sharedClips_ += clips;
    }
    const int64_t early = std::clamp<int64_t>(dsp->latency() - dspLead_, 0, frames);
    dspLead_ += early;
    return early;
}

}  // namespace quavel
