// Moving from one queue entry to the next (gapless, crossfade, drain and
// reconfigure on a change of format), the segment list that tells which
// track is being heard, and the status and meter reads.
#include <algorithm>
#include <cmath>
#include <exception>

#include "Engine/PlaybackCore.h"
#include "Engine/ReplayGain.h"
#include "Records/AlbumKey.h"

namespace quavel {

bool PlaybackCore::compatible(const TrackDecoder& a, const TrackDecoder& b) {
    return a.outputRate() == b.outputRate() && a.channels() == b.channels() && a.isDoP() == b.isDoP();
}

Segment PlaybackCore::segmentFor(const Opened& opened, int index, int64_t start, int64_t offset,
                                 bool crossfade) const {
    const TrackDecoder& d = *opened.decoder;
    Segment s;
    s.start = start;
    s.index = index;
    s.offset = offset;
    s.rate = d.outputRate();
    s.trackID = opened.track.id;
    const int64_t total = opened.frames;
    s.duration = (total > 0 && s.rate > 0) ? double(total) / s.rate : opened.track.duration;
    s.source = d.source();
    s.decode = d.decodeDescription();
    s.gains = ReplayGainTags::of(opened.track);
    s.dop = d.isDoP();
    s.rgDB = ReplayGain::forTags(s.gains, tone_, s.dop).dB;
    s.crossfade = crossfade;
    s.cached = opened.cached;
    s.network = opened.network;
    return s;
}

void PlaybackCore::appendSegment(Segment segment) {
    std::lock_guard lock(lock_);
    segments_.push_back(std::move(segment));
    const int64_t f = heardFrame();
    for (size_t i = segments_.size(); i-- > 0;) {
        if (segments_[i].start <= f) {
            segments_.erase(segments_.begin(), segments_.begin() + std::ptrdiff_t(i));
            break;
        }
    }
}

void PlaybackCore::prefetchAfter(int index) {
    std::vector<std::string> paths;
    for (int i = index + 1; i <= index + 2; ++i)
        if (auto t = queueEntry(i)) paths.push_back(t->path);
    if (!paths.empty()) source_.prefetch(paths);
}

bool PlaybackCore::waitPlayedOut() {
    playingOut_ = true;  // each period the output takes wakes the thread
    const bool done = session_->playOut(
        streamWritten_,
        [this] {
            if (retuneWanted_.load()) return true;
            std::lock_guard lock(lock_);
            return !pending_.empty() || exiting_;
        },
        [this](std::optional<double> seconds) { waitForWake(seconds); });
    playingOut_ = false;
    return done;
}

bool PlaybackCore::finishOutput() {
    // A pause is heard at once: the output holds the stream's end with the
    // rest of the stream, and plays it out after Play.
    return session_->finish(
        [this] {
            runPendingPauses();
            return overridingCommandPending();
        },
        [this](std::optional<double> seconds) { waitForWake(seconds); });
}

void PlaybackCore::handleEndOfTrack() {
    // A drain left under way by a command that did not stop it ends first;
    // what follows opens the output afresh.
    if (session_->finishing()) {
        if (!finishOutput()) return;
        session_->forget();
    }
    // A stream's end that the chain began to play out ends first, even if
    // an entry was queued meanwhile.
    if (streamWritten_ + dspLead_ > liveFrame_ && !flushDSP()) return;
    const CoreConfig cfg = configCopy();
    const int e = activeIndex_ + 1;
    const auto next = queueEntry(e);
    if (!next) {
        if (!flushDSP()) return;
        if (needsStart_ && !startOutput()) return;
        // The device plays out what it holds before the stream ends.
        if (waitPlayedOut() && !stoppedOnStall() && finishOutput()) {
            stopAll();
            std::lock_guard lock(lock_);
            endWait();
        }
        return;
    }

    Opened opened;
    try {
        opened = openDecoder(*next, cfg);
    } catch (const Interrupted&) {
        return;  // tried again after the commands, unless they changed everything
    } catch (const std::exception& ex) {
        // The spent decoder stays active: the next pass tries the entry after.
        report(next->displayTitle() + ": " + ex.what());
        activeIndex_ = e;
        return;
    }

    if (session_->configured() && compatible(*opened.decoder, *active_->decoder)) {
        if (opened.decoder->isDoP()) opened.decoder->continueDoPMarker(active_->decoder->dopMarker());
        appendSegment(segmentFor(opened, e, liveFrame_, 0, false));
        activeRG_ = ReplayGain::forTrack(*next, tone_, opened.decoder->isDoP()).factor;
        active_ = std::move(opened);
        activeIndex_ = e;
        crossfade_.reset();
        prefetchAfter(e);
        return;
    }

    // A change of output format: the old audio plays out first (the next
    // entry is opened again in the pass after, in the rare case that the
    // ring has no room yet for all the frames the chain holds).
    if (!flushDSP()) return;
    if (needsStart_ && !startOutput()) return;
    if (!waitPlayedOut() || stoppedOnStall() || !finishOutput()) return;
    int64_t offset = 0;
    try {
        configureOutput(opened, cfg, offset);
    } catch (const Interrupted&) {
        return;
    } catch (const OutputError& ex) {
        if (ex.deviceUnavailable() || ex.deviceUnanswered()) {
            if (ex.deviceUnanswered()) showWaiting();
            stopAt(opened, e, offset);
            const std::string tried = cfg.device ? cfg.device->uid : std::string();
            if (goesOnElsewhere(tried, e, 0)) return;
            if (ex.deviceUnanswered())
                waitForOutput(attempted(cfg));
            else
                reportAbout(tried, unavailableText(ex, cfg));
            return;
        }
        report(next->displayTitle() + ": " + ex.what());
        activeIndex_ = e;
        return;
    } catch (const std::exception& ex) {
        report(next->displayTitle() + ": " + ex.what());
        activeIndex_ = e;
        return;
    }
    resetStream();
    installActive(std::move(opened), e, offset, true);
}

void PlaybackCore::installActive(Opened opened, int index, int64_t offset, bool handoff) {
    Segment segment = segmentFor(opened, index, 0, offset, false);
    activeRG_ = ReplayGain::forTrack(opened.track, tone_, opened.decoder->isDoP()).factor;
    active_ = std::move(opened);
    activeIndex_ = index;
    crossfade_.reset();
    quavel_rt_set_paused(rt_.get(), 0);
    session_->output().wake();
    {
        std::lock_guard lock(lock_);
        segments_ = {std::move(segment)};
        sharedPaused_ = false;
        sharedClips_ = 0;
        sharedHandoff_ = handoff;
    }
    needsStart_ = true;
    prefetchAfter(index);
}

void PlaybackCore::maybeBeginCrossfade(const CoreConfig& cfg) {
    if (crossfade_.active() || cfg.crossfadeSeconds <= 0 || crossfade_.decidedFor(activeIndex_)) return;
    const TrackDecoder& current = *active_->decoder;
    if (current.isDoP()) return;
    const auto x = int64_t(std::floor(cfg.crossfadeSeconds * current.outputRate()));
    const int64_t remaining = active_->frames - current.position();
    if (remaining <= 0 || x < remaining) return;
    crossfade_.decide(activeIndex_);  // one decision per track, whatever it is

    const auto next = queueEntry(activeIndex_ + 1);
    if (!queueEntry(activeIndex_) || !next) return;
    const Track& heard = active_->track;
    if (cfg.crossfadeSkipSameAlbum && !heard.album.empty() && albumKey(heard) == albumKey(*next)) return;
    Opened opened;
    try {
        opened = openDecoder(*next, cfg);
    } catch (...) {
        return;  // a partner that cannot open is not reported; the join happens at the end
    }
    if (!compatible(*opened.decoder, current)) return;
    const float gain = ReplayGain::forTrack(*next, tone_, false).factor;
    const int index = activeIndex_ + 1;
    appendSegment(segmentFor(opened, index, liveFrame_, 0, true));
    crossfade_.begin(std::move(opened), index, gain, remaining);
}

void PlaybackCore::promotePartner() {
    activeIndex_ = crossfade_.incomingIndex();
    activeRG_ = crossfade_.incomingGain();
    active_ = crossfade_.finish();
    prefetchAfter(activeIndex_);
}

int64_t PlaybackCore::heardFrame() const {
    return session_->output().heardFrame(int64_t(quavel_rt_frames_rendered(rt_.get())));
}

CoreStatus PlaybackCore::status() const {
    const int64_t f = heardFrame();
    CoreStatus st;
    st.awaitingDevice = cancel_.waiting();
    std::lock_guard lock(lock_);
    // A wait said (the stall watch's, or a call given up) lasts until the
    // sound goes on or a command ends it.
    st.awaitingDevice = st.awaitingDevice || sharedWaited_ || (waitSaid_ && errors_.text() == waitSaid_);
    st.playing = sharedPlaying_;
    st.paused = sharedPaused_;
    // While the decode thread waits on a device call, a pause or resume sent
    // meanwhile is what the status says: it is taken up once the call ends.
    if (st.awaitingDevice) st.paused = pauseAsked().value_or(st.paused);
    st.output = sharedOutput_;
    errors_.fill(st);
    st.dspClips = sharedClips_;
    st.dspActive = sharedDSP_;
    st.formatHandoff = sharedHandoff_;
    st.loading = sharedLoading_;
    st.underruns = quavel_rt_underruns(rt_.get());
    if (ring_) {
        const uint32_t capacity = quavel_ring_capacity(ring_.get());
        st.bufferFill = capacity > 0 ? double(quavel_ring_available_read(ring_.get())) / capacity : 0;
    }
    if (segments_.empty()) return st;
    const Segment* s = &segments_.front();
    for (const auto& candidate : segments_)
        if (candidate.start <= f) s = &candidate;
    st.index = s->index;
    st.trackID = s->trackID;
    st.duration = s->duration;
    st.source = s->source;
    st.decode = s->decode;
    st.replayGainDB = s->rgDB;
    st.sourceCached = s->cached;
    st.sourceNetwork = s->network;
    st.position = s->rate > 0 ? std::max(0.0, double(f - s->start + s->offset) / s->rate) : 0;
    st.crossfading = s->crossfade && st.position < kCrossfadeFlagSeconds;
    return st;
}

std::vector<float> PlaybackCore::peaks(int channels) {
    const int n = std::clamp(channels, 1, int(QUAVEL_METER_CHANNELS));
    std::vector<float> out(static_cast<size_t>(n));
    if (session_->output().takeHeardPeaks(out)) return out;
    for (int c = 0; c < n; ++c) out[size_t(c)] = quavel_rt_take_peak(rt_.get(), uint32_t(c));
    return out;
}

std::vector<float> PlaybackCore::meanSquares(int channels) {
    const int n = std::clamp(channels, 1, int(QUAVEL_METER_CHANNELS));
    std::vector<float> out(static_cast<size_t>(n));
    if (session_->output().takeHeardMeanSquares(out)) return out;
    for (int c = 0; c < n; ++c) out[size_t(c)] = quavel_rt_take_meansquare(rt_.get(), uint32_t(c));
    return out;
}

void PlaybackCore::copyScope(std::vector<float>& into) const {
    // It ends at the frame being heard, as the position and the meters do.
    quavel_rt_copy_scope_at(rt_.get(), into.data(), int32_t(std::min<size_t>(into.size(), QUAVEL_SCOPE_SIZE)),
                            uint64_t(std::max<int64_t>(0, heardFrame())));
}

}  // namespace quavel
