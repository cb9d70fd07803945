// The UPnP renderer's hand-over: a start that is not to be heard before its
// position, or a Pause the device is to be held to, as one sequence with one
// way out (see UPnPRenderer.h).

#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Network/UPnPRenderer.h"
#include "Platform/CallLimits.h"

namespace quavel {
namespace {

constexpr double kHandOverPoll = 0.15;   // the polls of a hand-over
constexpr double kHandOverLimit = limits::kHandOverSeconds;   // a device that never gets there is given up on after this
constexpr int kPauseAsks = 3;            // a device that refuses Pause this often is taken as one without
constexpr double kSilenceAgain = 0.1;    // a device silenced after its Play is silenced again at each poll
// A Pause closer than this to the end of a track with a next silences the
// device at once: one that drops or holds the Pause is otherwise silenced a
// second later, and would be heard going on to the next track meanwhile.
constexpr double kEndsWithin = 2;
// A device that says paused, its clock standing still this long, has
// stopped sounding: more than a sound server's sink holds.
constexpr double kPausedStill = 0.5;

// The whole second a start that plays on is sought to, so that what is heard
// first is nearest its position: a device sought there sounds from up to
// 0.3 s past it (gmediarender).
constexpr double kSoundsLate = 0.15;
double nearestSecond(double position) { return std::max(0.0, std::round(position - kSoundsLate)); }

bool said(const UPnPSoap::Reply& reply, const std::string& name, std::initializer_list<const char*> values) {
    const auto it = reply.values.find(name);
    if (reply.error || it == reply.values.end()) return false;
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return it->second == v; });
}

}  // namespace

// A hand-over begins, or begins again from `step`: whatever silencing the
// one before holds stays with it.
void UPnPRenderer::beginHandOver(Step step) {
    HandOver h;
    h.id = ++handOvers_;
    h.step = step;
    h.since = now();
    if (handOver_) h.quiet = handOver_->quiet;
    handOver_ = h;
}

UPnPRenderer::HandOver* UPnPRenderer::handOver(uint64_t id) {
    return handOver_ && handOver_->id == id ? &*handOver_ : nullptr;
}

bool UPnPRenderer::onItsWay() const { return handOver_ && handOver_->step != Step::Hearing; }

// The one way out of a hand-over, whatever ends it: the device is given back
// as its owner had it (a device gone is owed it). A newer start keeps it
// silent instead, until its own track is loaded (the one before must not be
// heard meanwhile) or, when it is a hand-over itself, until that one ends.
void UPnPRenderer::leaveHandOver(Exit why) {
    if (!handOver_) return;
    const std::optional<Quiet> quiet = std::exchange(handOver_, std::nullopt)->quiet;
    if (why == Exit::NewStart && quiet && quiet->by != Quiet::By::Nothing) {
        handOver_.emplace();
        handOver_->id = ++handOvers_;
        handOver_->since = now();
        handOver_->quiet = quiet;
        return;
    }
    if (!quiet) return;
    // Nothing reaches a device gone: it is owed, not sent what would wait for it.
    // A resume is heard beside the requests the device holds.
    if (why == Exit::Lost)
        owed_.owe(device_, *quiet, control_);
    else
        giveBack(*quiet, why == Exit::Resumed ? UPnPControl::Order::atOnce : UPnPControl::Order::inTurn);
}

// Gives the device back as its owner had it. One that does not answer is
// owed it (UPnPOwed), so that the mute set here is never taken for its owner's.
void UPnPRenderer::giveBack(const Quiet& q, UPnPControl::Order order) {
    if (!q.volume.empty()) volume_ = q.volume;
    owed_.give(device_, q, control_, order);
}

void UPnPRenderer::giveBackOwed() { owed_.pay(device_.id, false); }

std::optional<long> UPnPRenderer::levelOf(const UPnPSoap::Reply& reply) {
    const auto it = reply.values.find("CurrentVolume");
    if (reply.error || it == reply.values.end()) return std::nullopt;
    const std::string& level = it->second;
    long volume = -1;
    const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), volume);
    if (level.empty() || ec != std::errc() || end != level.data() + level.size() || volume < 0) return std::nullopt;
    return volume;
}

// Silences the device for the hand-over, remembering how to give it back:
// muted, unless its owner had muted it already; where mute is refused or
// ignored, its volume at 0. `done` tells whether it is silent, unless the
// hand-over ended first.
void UPnPRenderer::silence(std::function<void(bool silent)> done) {
    HandOver& h = *handOver_;
    if (h.quiet) return done(h.quiet->by != Quiet::By::Nothing);
    if (!rcURL_) {
        h.quiet = Quiet{};
        return done(false);
    }
    // Muted, its owner's mute known: theirs kept, or set here.
    const auto mute = [weak = weak(), id = h.id, done](bool ownersMute, const std::string& volume) {
        auto self = weak.lock();
        HandOver* h = self ? self->handOver(id) : nullptr;
        if (!h) return;
        // Set before the answer: whatever ends the hand-over meanwhile gives it back.
        h->quiet = Quiet{Quiet::By::Mute, ownersMute, volume};
        if (ownersMute) return done(true);
        self->rendering("SetMute", {{"DesiredMute", "1"}}, UPnPControl::Order::atOnce, [weak, id, done](const UPnPSoap::Reply& set) {
            auto renderer = weak.lock();
            if (!renderer || !renderer->handOver(id)) return;
            if (set.error) return renderer->silenceByVolume(id, done);
            // Read back: a device may take a SetMute and stay unmuted.
            renderer->rendering("GetMute", {}, UPnPControl::Order::atOnce, [weak, id, done](const UPnPSoap::Reply& check) {
                auto again = weak.lock();
                if (!again || !again->handOver(id)) return;
                if (said(check, "CurrentMute", {"0", "false"})) return again->silenceByVolume(id, done);
                done(true);
            });
        });
    };
    // A device still owed its give-back is known: what it is owed is its
    // owner's, not the mute or the volume set here before.
    if (const std::optional<Quiet> owed = owed_.owed(device_.id); owed && owed->by != Quiet::By::Nothing) {
        const Quiet known = *owed_.take(device_.id);
        if (known.by == Quiet::By::Mute) return mute(known.wasMuted, known.volume);
        h.quiet = known;
        rendering("SetVolume", {{"DesiredVolume", "0"}}, UPnPControl::Order::atOnce,
                  [weak = weak(), id = h.id, done](const UPnPSoap::Reply& set) {
                      auto self = weak.lock();
                      if (self && self->handOver(id)) done(!set.error);
                  });
        return;
    }
    rendering("GetMute", {}, UPnPControl::Order::atOnce, [mute](const UPnPSoap::Reply& read) {
        mute(said(read, "CurrentMute", {"1", "true"}), {});
    });
}

void UPnPRenderer::silenceByVolume(uint64_t id, std::function<void(bool silent)> done) {
    // The refused or ignored mute needs no undoing; a volume the user set
    // meanwhile goes out first, so it is the one read back and given back.
    HandOver& h = *handOver(id);
    const std::string held = h.quiet ? h.quiet->volume : std::string();
    h.quiet = Quiet{};
    const auto hold = [weak = weak(), id, done](const UPnPSoap::Reply& read) {
        auto self = weak.lock();
        HandOver* h = self ? self->handOver(id) : nullptr;
        if (!h) return;
        const std::optional<long> volume = levelOf(read);
        if (!volume) return done(false);
        h->quiet = Quiet{Quiet::By::Volume, false, std::to_string(*volume)};
        self->rendering("SetVolume", {{"DesiredVolume", "0"}}, UPnPControl::Order::atOnce,
                        [weak, id, done](const UPnPSoap::Reply& set) {
                            auto renderer = weak.lock();
                            HandOver* h = renderer ? renderer->handOver(id) : nullptr;
                            if (!h) return;
                            if (set.error) {  // with a volume the user set meanwhile
                                renderer->giveBack(*h->quiet);
                                h->quiet = Quiet{};
                            }
                            done(!set.error);
                        });
    };
    const auto read = [weak = weak(), hold](const UPnPSoap::Reply&) {
        if (auto self = weak.lock()) self->rendering("GetVolume", {}, UPnPControl::Order::atOnce, hold);
    };
    if (held.empty()) return read({});
    volume_ = held;
    rendering("SetVolume", {{"DesiredVolume", held}}, UPnPControl::Order::atOnce, read);
}

// One step of a hand-over, once a poll read the device's state.
void UPnPRenderer::handOverStep(const std::string& state, const std::optional<double>& seconds) {
    HandOver& h = *handOver_;
    if (h.step == Step::Loading || h.step == Step::Muting) return;  // the replies move it on
    if (now() - h.since > kHandOverLimit) return giveUpHandOver();
    const bool silent = h.quiet && h.quiet->by != Quiet::By::Nothing;
    switch (h.step) {
    case Step::Loading:
    case Step::Muting:
    case Step::Hearing:
        return;
    case Step::Playing: {
        if (state != "PLAYING") return pollSoon();
        // Silenced, it plays until its sound is going; otherwise the short
        // pause: as soon as it plays.
        // Silenced after its Play, a device still setting its sound up may
        // lose the mute it took (gmediarender sounded aloud from 0.1 s after
        // a SetMute it had answered): set again at each poll until its sound is going.
        if (silent && !track_.soundGoing && h.silencedAt && now() - *h.silencedAt >= kSilenceAgain) {
            h.silencedAt = now();
            if (h.quiet->by == Quiet::By::Mute) rendering("SetMute", {{"DesiredMute", "1"}}, UPnPControl::Order::atOnce);
            if (h.quiet->by == Quiet::By::Volume)
                rendering("SetVolume", {{"DesiredVolume", "0"}}, UPnPControl::Order::atOnce);
        }
        if (silent && !track_.soundGoing) return pollSoon();
        if (!noPause_) return pauseForHandOver();
        if (paused_) return giveUpHandOver();
        seekPlaying(h.target.value_or(shown_.position));
        return pollSoon();
    }
    case Step::Pausing:
        // Paused once it says so after taking the Pause. One to end paused
        // is heard again only once its clock has stood still a while: a
        // device may say paused while what its sink holds still plays.
        if (state == "PAUSED_PLAYBACK" && h.pauseTaken) {
            if (!paused_ || (h.inPlace && !silent)) return finishHandOver(true);
            if (!h.pausedSeen || h.pausedSeen->second != seconds) h.pausedSeen = {now(), seconds};
            if (now() - h.pausedSeen->first >= kPausedStill) return finishHandOver(true);
            return pollSoon();
        }
        h.pausedSeen.reset();
        if (state == "PLAYING" && h.pauseTaken && now() - *h.pauseTaken >= kPauseAgain) return pauseForHandOver();
        return pollSoon();
    case Step::Seeking:
        if (paused_) return giveUpHandOver();
        if (h.target) {  // sought elsewhere meanwhile
            seekPlaying(*h.target);
            return pollSoon();
        }
        // Its clock got there from below, or long enough after the Seek that
        // the report is not of before it.
        if (state == "PLAYING" && seconds && *seconds < h.heardOnce) h.below = true;
        if (state == "PLAYING" && seconds && *seconds >= h.heardOnce && (h.below || now() - h.soughtAt >= kHandOverRun))
            return finishHandOver(false, seconds);
        return pollSoon();
    }
}

// A hand-over without Pause: the device is sought while it plays. Silenced,
// it plays from the whole second before the position and is heard once its
// clock has got to the position's second, after what the position lies past
// it (one that reports whole seconds is then just past that second, a poll
// ago at most); otherwise, heard as it is sought, it goes to the nearest
// whole second.
void UPnPRenderer::seekPlaying(double at) {
    HandOver& h = *handOver_;
    const bool silent = h.quiet && h.quiet->by != Quiet::By::Nothing;
    h.step = Step::Seeking;
    h.target.reset();
    h.heardFrom = silent ? at : nearestSecond(at);
    h.heardOnce = silent ? std::floor(at) : h.heardFrom + 1;
    h.soughtAt = now();
    h.below = false;
    seekTo(silent ? std::max(0.0, std::floor(at) - 1) : h.heardFrom);
    shown_.position = h.heardFrom;  // shown where it is heard from
}

// Asks the device to pause. Asked again (refused, or dropped), a device that
// has sounded all along is silenced meanwhile; one that cannot be is stopped
// at the position.
void UPnPRenderer::pauseForHandOver() {
    HandOver& h = *handOver_;
    const uint64_t id = h.id;
    h.step = Step::Pausing;
    h.pauseTaken.reset();
    // Asked again, or too close to the end of a track with a next one for a
    // device that drops or holds the Pause to be silenced after a second.
    if ((h.pausesSent++ > 0 || endsSoon()) && h.inPlace) {
        silenceWhilePausing();
        if (!handOver(id)) return;
    }
    ++pauses_;  // a poll under way read the device before it
    h.pauseAsked = now();
    if (poller_)
        QTimer::singleShot(int(kPauseAgain * 1000), Qt::PreciseTimer, poller_.get(), [weak = weak()] {
            if (auto renderer = weak.lock()) renderer->pauseUnanswered();
        });
    send("Pause", {{"InstanceID", "0"}}, [weak = weak(), id](const UPnPSoap::Reply& reply) {
        auto self = weak.lock();
        HandOver* h = self ? self->handOver(id) : nullptr;
        if (h) h->pauseAsked.reset();
        if (!h || h->step != Step::Pausing) return;
        if (reply.error) {
            // Refused: asked again at the next report of playing, a few times at most.
            h->step = Step::Playing;
            if (++h->pauseAsks >= kPauseAsks) self->noPause_ = true;
        } else {
            h->pauseTaken = self->now();
        }
        self->pollSoon();
    });
}

// A device held to a user's Pause it has sounded through, while it is asked
// again, is silenced; one that cannot be is stopped at the position.
void UPnPRenderer::silenceWhilePausing() {
    if (handOver_->quiet && handOver_->quiet->by != Quiet::By::Nothing) return;
    silence([weak = weak(), id = handOver_->id](bool silent) {
        auto self = weak.lock();
        if (!silent && self && self->handOver(id)) self->giveUpHandOver();
    });
}

// A Pause the device has not answered for as long as it is given to pause
// holds up its other requests too, the polls included: it is silenced
// meanwhile, beside them, and its Pause asked for again once that one ends.
void UPnPRenderer::pauseUnanswered() {
    if (!handOver_ || handOver_->step != Step::Pausing || !handOver_->pauseAsked ||
        now() - *handOver_->pauseAsked < kPauseAgain - 0.005)
        return;
    if (rcURL_) silenceWhilePausing();
}

// The end of a hand-over that got there: the device paused (and then taken
// to the position, and playing when it is to play) or playing at it, heard
// again as its owner had it once its sound reaches the position.
void UPnPRenderer::finishHandOver(bool devicePaused, std::optional<double> reported) {
    HandOver& h = *handOver_;
    const uint64_t id = h.id;
    const bool silenced = h.quiet && h.quiet->by != Quiet::By::Nothing;
    track_.soundGoing = true;
    double silentFor = 0;  // seconds after its Play, or from now, that the device is heard
    // A Pause of a track heard leaves the device where it paused, unless it
    // played on silenced or was sought meanwhile.
    if (devicePaused && (!h.inPlace || silenced || h.sought)) {
        const double at = h.target.value_or(0);
        // One to end paused resumes at or below where it was paused. One that
        // plays on, while still silenced, plays from the whole second below
        // (the device drops a Seek's fraction) and is heard once its sound
        // reaches the position; otherwise it starts as near the position as
        // whole seconds allow.
        const bool below = h.pausedAlong || h.sought;
        const double target = below || silenced ? std::floor(at) : nearestSecond(at);
        seekTo(target);
        if (!below && !paused_ && silenced) silentFor = at - target;
    }
    h.target.reset();
    // Sought while it played, silenced: its clock just got to the position's second.
    if (!devicePaused && reported && silenced) silentFor = h.heardFrom - *reported;
    h.step = Step::Hearing;
    if (silentFor <= 0)
        leaveHandOver(Exit::Heard);
    else if (devicePaused)
        h.heardAt = std::numeric_limits<double>::infinity();  // until its Play is answered, then until its sound gets there
    else
        heardAfter(silentFor);
    if (devicePaused && !paused_) {
        send("Play", {{"InstanceID", "0"}, {"Speed", "1"}}, [weak = weak(), id, silentFor](const UPnPSoap::Reply& played) {
            auto self = weak.lock();
            HandOver* h = self ? self->handOver(id) : nullptr;
            // A Pause meanwhile took the device over.
            if (!h || h->step != Step::Hearing || silentFor <= 0) return;
            if (played.error) return self->leaveHandOver(Exit::Refused);
            self->heardAfter(silentFor);
        });
        state_ = "PLAYING";
        shown_.positionAt = now();
        shown_.anchored = true;  // it sounds at once from where it was paused
    }
    if (reported) {
        shown_.position = *reported;
        shown_.positionAt = now();
    }
    loading_.reset();
    if (index_) announceNext(*index_);
}

// A device kept silent after a hand-over until its sound reaches the
// position, `seconds` from now, is heard from there, as its owner had it.
void UPnPRenderer::heardAfter(double seconds) {
    handOver_->heardAt = now() + seconds;
    if (poller_)
        QTimer::singleShot(int(std::ceil(seconds * 1000)), Qt::PreciseTimer, poller_.get(), [weak = weak()] {
            if (auto renderer = weak.lock()) renderer->heardWhenDue();
        });
}

void UPnPRenderer::heardWhenDue() {
    if (!handOver_ || handOver_->step != Step::Hearing || !handOver_->heardAt || paused_ ||
        now() < *handOver_->heardAt - 0.005)
        return;
    leaveHandOver(Exit::Heard);
}

// A hand-over that cannot get there. One to end paused must not be heard:
// the device stops where it is to be, shown paused there, and the track
// starts again there on resume. One to play is left to play on.
void UPnPRenderer::giveUpHandOver() {
    loading_.reset();
    if (paused_) {
        send("Stop", {{"InstanceID", "0"}});
        state_ = "STOPPED";
        track_.deviceStopped = true;
        if (handOver_->target) shown_.position = *handOver_->target;
        shown_.positionAt = now();
    }
    leaveHandOver(Exit::GivenUp);
    if (index_) announceNext(*index_);
}

// A user's Pause before the device's sound got going would leave it silent
// once resumed: it is silenced at once instead, and paused once it can be,
// then taken back to where the Pause was. False when it cannot be silenced.
// `inPlace`: a user's Pause of a track heard, held on the track the device
// moved on to; a resume takes it back there at once, as for the track paused.
bool UPnPRenderer::pauseEarly(bool inPlace) {
    const bool silenced = handOver_ && handOver_->quiet && handOver_->quiet->by != Quiet::By::Nothing;
    if (!rcURL_ && !silenced) {
        track_.pausedEarly = true;
        return false;
    }
    const bool afterPlay = !silenced;
    beginHandOver(Step::Muting);
    handOver_->target = shown_.position;
    handOver_->pausedAlong = true;
    handOver_->inPlace = inPlace;
    silence([weak = weak(), id = handOver_->id, afterPlay](bool silent) {
        auto self = weak.lock();
        HandOver* h = self ? self->handOver(id) : nullptr;
        if (!h) return;
        if (silent) {
            h->step = Step::Playing;
            if (afterPlay) h->silencedAt = self->now();
            return self->pollSoon();
        }
        self->leaveHandOver(Exit::Refused);
        self->track_.pausedEarly = true;
        if (self->paused_) self->pauseInPlace();
    });
    return true;
}

// The user resumes while the device is held to a Pause of a track heard,
// silenced: nothing asks it to pause again. Beside the requests it holds (a
// Pause it leaves unanswered, and the polls behind it), it is asked where it
// is: one that went on by itself to the next track meanwhile is followed
// there, to its start. It is sought back to the whole second below where it
// paused, played there, and heard as its owner had it once it takes that
// Play; the position shown runs from the resume, as the device plays on.
// A Play in turn after what it holds undoes the Pause, should it take that
// late.
void UPnPRenderer::resumeInPlace() {
    HandOver& h = *handOver_;
    const uint64_t id = h.id;
    const double at = h.target.value_or(shown_.position);
    h.step = Step::Hearing;
    h.target.reset();
    h.pauseAsked.reset();
    h.heardAt = std::numeric_limits<double>::infinity();  // until its Play is answered
    ++pauses_;
    state_ = "PLAYING";
    const auto atOnce = UPnPControl::Order::atOnce;
    const auto play = [weak = weak(), id, atOnce](bool) {
        auto self = weak.lock();
        if (!self || !self->handOver(id)) return;
        self->send("Play", {{"InstanceID", "0"}, {"Speed", "1"}}, [weak, id](const UPnPSoap::Reply&) {
            auto renderer = weak.lock();
            HandOver* h = renderer ? renderer->handOver(id) : nullptr;
            if (h && h->step == Step::Hearing) renderer->leaveHandOver(Exit::Resumed);
        }, atOnce);
    };
    send("GetPositionInfo", {{"InstanceID", "0"}}, [weak = weak(), id, at, atOnce, play](const UPnPSoap::Reply& where) {
        auto self = weak.lock();
        if (!self || !self->handOver(id)) return;
        double from = at;
        const auto uri = where.values.find("TrackURI");
        const std::optional<std::string> named = uri == where.values.end() ? std::nullopt : tokenOf(uri->second);
        if (const std::optional<int> onward = self->onwardTo(named)) {
            self->index_ = *onward;
            self->begin(0, named);
            self->track_.soundGoing = true;
            self->shown_.clockLag.reset();
            self->announceNext(*onward);
            from = 0;
        }
        self->seekTo(from, atOnce, play);
        // Its sound is going: the position shown runs on from the resume.
        self->shown_.anchored = true;
        self->shown_.timed = true;
    }, atOnce);
    send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
}

// A user's Pause this close to the end of a track with a next one may not be
// taken before the device goes on to that one.
bool UPnPRenderer::endsSoon() const {
    if (!index_ || *index_ < 0 || size_t(*index_ + 1) >= queue_.size()) return false;
    return queue_[size_t(*index_)].duration - shown_.position < kEndsWithin;
}

// A user's Pause of a track heard: the device is asked to pause and held to
// it as a hand-over's Pause is, so one that refuses or drops it is not
// heard while shown paused. One known to refuse Pause is stopped there.
void UPnPRenderer::pauseInPlace() {
    beginHandOver(Step::Pausing);
    handOver_->target = shown_.position;
    handOver_->inPlace = true;
    handOver_->pausedAlong = true;
    if (noPause_) return giveUpHandOver();
    pauseForHandOver();
}

}  // namespace quavel
