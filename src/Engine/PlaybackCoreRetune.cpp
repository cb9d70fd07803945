// A change of tone heard at once: the ring holds seconds of audio ahead of the
// output, rendered with the old settings. The decode thread takes back what
// the output has not reached (the output fixes where: just past its next
// period), runs the new chain over the frames before that point so its filters
// are settled, and renders the rest again from the history of what it decoded,
// frame for frame, crossfading the first few milliseconds from the old
// rendering into the new one.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "Engine/PlaybackCore.h"
#include "Engine/ReplayGain.h"

namespace quavel {

namespace {

// The longest wait for the output to fix a cut; it does so at its next period.
constexpr double kCutWaitSeconds = 0.5;
// The output wakes the decode thread once it wrote the period it fixed a cut
// in; a cut fixed while paused is looked for this often.
constexpr double kCutLookSeconds = 0.005;

int64_t framesIn(double seconds, double rate) { return int64_t(std::lround(seconds * rate)); }

}  // namespace

void PlaybackCore::retune() {
    const CoreConfig cfg = configCopy();
    const bool responseReady = dsp_ && dsp_->shouldRebuild();
    if (!changesTone(tone_, cfg) && !responseReady) return;
    tone_ = cfg;
    // What is in the ring is taken back when something was written of a stream
    // a tone applies to (not DoP); the output is asked first, so that it fixes
    // the cut at its next period whatever this thread does meanwhile.
    const bool dop = active_ && active_->decoder->isDoP();
    const bool renderAgain = active_ && ring_ && !dop && liveFrame_ > 0;
    const bool consumer = renderAgain && session_->output().isRunning();
    if (consumer) {
        quavel_ring_request_cut(ring_.get(), uint32_t(framesIn(kRetuneMarginSeconds, active_->decoder->outputRate())));
        session_->output().wake();
    }

    // The gains of what is decoded from now on, and of what the status shows.
    if (active_) activeRG_ = ReplayGain::forTrack(active_->track, tone_, dop).factor;
    if (crossfade_.active())
        crossfade_.setIncomingGain(ReplayGain::forTrack(crossfade_.incomingTrack(), tone_, false).factor);
    {
        std::lock_guard lock(lock_);
        for (Segment& s : segments_) s.rgDB = ReplayGain::forTags(s.gains, tone_, s.dop).dB;
    }
    if (!renderAgain) {
        dsp_.reset();  // made with the first chunk
        dspLead_ = 0;
        return;
    }
    makeDSP(active_->decoder->outputRate(), active_->decoder->channels(), 0);

    // No render call runs without the output: everything not yet read goes.
    const int64_t written = streamWritten_;
    const auto kept = [&](int64_t frame) { return std::clamp(frame, std::min(history_.begin(), written), written); };
    const std::optional<int64_t> fixed = consumer ? awaitCut() : std::nullopt;
    int64_t at = kept(fixed ? *fixed : consumer ? written : int64_t(quavel_ring_read_position(ring_.get())));
    const int64_t lead =
        std::max<int64_t>(kRetuneWarmFrames, framesIn(kRetuneWarmSeconds, active_->decoder->outputRate()));
    warmUp(at - lead, at);
    // The output moves a cut it reaches before it is claimed: the chain runs on to there.
    for (int64_t claimed = fixed.value_or(0); fixed && !quavel_ring_claim_cut(ring_.get(), uint64_t(claimed));) {
        uint64_t moved = 0;
        quavel_ring_cut_fixed(ring_.get(), &moved);
        claimed = int64_t(moved);
        warmUp(at, kept(claimed));
        at = kept(claimed);
    }
    // The chain runs on past the cut by its latency, so that what it gives
    // next is the cut's frame: switched on or off, it repeats and drops nothing.
    dspLead_ = std::max<int64_t>(0, warmUp(at, std::min<int64_t>(at + dspLatency(), liveFrame_)) - at);
    const auto ch = size_t(ringChannels_);
    const auto splice = uint32_t(std::max<int64_t>(framesIn(kRetuneSpliceSeconds, active_->decoder->outputRate()), 1));
    spliceOld_.resize(size_t(splice) * ch);
    spliceAt_ = at;
    spliceFrames_ = quavel_ring_peek(ring_.get(), uint64_t(at), spliceOld_.data(), splice);
    quavel_ring_finish_cut(ring_.get(), uint64_t(at));
    streamWritten_ = at;
}

void PlaybackCore::hurry() {
    std::lock_guard lock(urgencyLock_);
    retuneWanted_ = true;
    // Refused without the right to a real-time priority: the change waits
    // for a CPU as any ordinary thread does.
    if (!urgent_ && threadStarted_) urgent_ = setThreadPriority(thread_, urgentPriority());
}

void PlaybackCore::unhurry() {
    std::lock_guard lock(urgencyLock_);
    if (!urgent_ || retuneWanted_.load()) return;
    setThreadPriority(pthread_self(), ordinary_);
    urgent_ = false;
}

std::optional<int64_t> PlaybackCore::awaitCut() {
    quavel_ring* ring = ring_.get();
    const OutputPort& output = session_->output();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kCutWaitSeconds / outputPace_);
    uint64_t at = 0;
    bool fixed = false;
    cutWaited_ = true;
    while (!(fixed = quavel_ring_cut_fixed(ring, &at))) {
        if (!output.isRunning() || output.deviceError() || std::chrono::steady_clock::now() > limit) break;
        waitForWake(kCutLookSeconds);
    }
    cutWaited_ = false;
    // An output that stopped taking periods keeps what it has: the change is
    // heard after it, as it would have been without a cut.
    if (!fixed && !quavel_ring_cancel_cut(ring)) fixed = quavel_ring_cut_fixed(ring, &at);
    return fixed ? std::optional<int64_t>(int64_t(at)) : std::nullopt;
}

int64_t PlaybackCore::warmUp(int64_t from, int64_t at) {
    DSPProcessor* dsp = currentDSP(active_->decoder->channels());
    if (!dsp) return from;
    from = std::max(history_.begin(), from);
    while (from < at) {
        const DryHistory::Piece piece =
            history_.render(from, std::min<int64_t>(at, from + kChunkFrames), scratch_.data(), tone_);
        if (piece.frames == 0) break;
        dsp->process(scratch_.data(), int(piece.frames));
        from += piece.frames;
    }
    return from;
}

bool PlaybackCore::rewriteAheadEnough() const {
    return rewritePending() && session_->output().isRunning() &&
           double(quavel_ring_available_read(ring_.get())) >= kRetuneAheadSeconds * active_->decoder->outputRate();
}

void PlaybackCore::rewriteChunk() {
    const int channels = active_->decoder->channels();
    DSPProcessor* dsp = currentDSP(channels);
    // The chain is given the history from where it left off, its latency
    // past the ring's write position.
    const int64_t until = std::min<int64_t>(liveFrame_, streamWritten_ + dspLead_ + kChunkFrames);
    for (int64_t fed = streamWritten_ + dspLead_; fed < until; fed = streamWritten_ + dspLead_) {
        intScratch_.resize(size_t(kChunkFrames) * size_t(channels));
        const DryHistory::Piece piece = history_.render(fed, until, scratch_.data(), tone_, intScratch_.data());
        if (piece.frames == 0) {
            // Never kept (it cannot be: the history holds more than the ring):
            // the stream goes on with what the decoders deliver.
            liveFrame_ = fed;
            break;
        }
        const bool spliced = spliceFrames_ > 0 && streamWritten_ < spliceAt_ + spliceFrames_;
        if (piece.integers && !dsp && !spliced) {
            // Untouched integers go back as they came.
            streamWritten_ += quavel_ring_write_int(ring_.get(), intScratch_.data(), uint32_t(piece.frames));
        } else {
            writeRendered(piece.frames);
        }
    }
    if (needsStart_ && double(quavel_ring_available_read(ring_.get())) >= active_->decoder->outputRate() * kStartSeconds)
        startOutput();
}

void PlaybackCore::writeFloats(float* frames, int64_t count) {
    if (count <= 0) return;
    if (spliceFrames_ > 0) {
        // From the old rendering into the new one, linearly over the splice.
        const auto ch = size_t(ringChannels_);
        const int64_t end = spliceAt_ + spliceFrames_;
        for (int64_t p = std::max(streamWritten_, spliceAt_); p < std::min(streamWritten_ + count, end); ++p) {
            const float t = float(p - spliceAt_ + 1) / float(spliceFrames_ + 1);
            float* now = frames + size_t(p - streamWritten_) * ch;
            const float* old = spliceOld_.data() + size_t(p - spliceAt_) * ch;
            for (size_t c = 0; c < ch; ++c) now[c] = old[c] + (now[c] - old[c]) * t;
        }
        if (streamWritten_ + count >= end) spliceFrames_ = 0;
    }
    streamWritten_ += quavel_ring_write(ring_.get(), frames, uint32_t(count));
}

void PlaybackCore::writeRendered(int64_t frames) {
    const int64_t dropped = dspStep(frames);
    writeFloats(scratch_.data() + size_t(dropped) * size_t(ringChannels_), frames - dropped);
}

bool PlaybackCore::flushDSP() {
    while (streamWritten_ < liveFrame_) {
        const int64_t silence = liveFrame_ + dspLatency() - (streamWritten_ + dspLead_);
        if (silence <= 0 || dspLatency() == 0) {
            // Nothing holds them (it cannot be): the stream ends where it is.
            liveFrame_ = streamWritten_;
            break;
        }
        if (quavel_ring_available_write(ring_.get()) < uint32_t(kChunkFrames)) return false;
        const auto frames = std::min<int64_t>(kChunkFrames, silence);
        std::fill_n(scratch_.begin(), size_t(frames) * size_t(ringChannels_), 0.0f);
        writeRendered(frames);
    }
    if (streamWritten_ + dspLead_ > liveFrame_) {
        // The chain was given silence: what follows (a stream, or an entry
        // queued meanwhile) starts a new one.
        dsp_.reset();
        dspLead_ = 0;
    }
    return true;
}

}  // namespace quavel
