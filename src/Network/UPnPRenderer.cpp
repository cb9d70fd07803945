#include "Network/UPnPRenderer.h"

#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "Platform/Clock.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

constexpr double kPollInterval = 1;
constexpr double kSeekTolerance = 3;     // a start position closer than this is not sought
constexpr double kHandOverPoll = 0.15;   // the polls of a hand-over
constexpr double kHandOverLimit = 15;    // a device that never gets there is given up on after this
constexpr int kPauseAsks = 3;            // a device that refuses Pause this often is taken as one without
// A device that took a Pause and still plays this long after dropped it:
// it is asked again (until the hand-over's limit).
constexpr double kPauseAgain = 1;
constexpr double kSilenceAgain = 0.1;    // a device silenced after its Play is silenced again at each poll
// A device that says paused, its clock standing still this long, has
// stopped sounding: more than a sound server's sink holds.
constexpr double kPausedStill = 0.5;
// A hand-over plays, silenced, until the device's clock has run on
// this far: one paused sooner has not got its sound going and is heard late
// once resumed, by about what it had still to run (gmediarender, first heard
// about 2 s after Play: paused 0.3 s into its sound it was heard 1.3 s after
// the resume, 0.9 s in 0.5 s after, 1.5 s in at once). Its clock first moves
// anywhere from 0.8 s to 1.5 s into the sound.
constexpr double kHandOverRun = 2;
constexpr double kClockStill = 5;        // a device playing this long is taken as ready whatever its clock says
// A device just told to play a track may not take a Seek yet (gmediarender
// dropped every one sent as soon as its Play was answered, took every one
// sent 0.3 s or 0.5 s after, and once, under load, froze at the target): one
// asked for sooner goes out at the first report of playing after this long.
constexpr double kSeekAfterPlay = 0.5;
constexpr double kNamedEarly = 5;        // a next track named this long without a new clock is taken anyway
constexpr double kReportLag = 0.3;       // seconds a reported position may be old by when it arrives
// A device's clock may lag what it plays by this much (gmediarender's, after
// a seek, repeats the target for a while): the position shown from the
// moment it was told to play is believed over such a report.
constexpr double kReportBehind = 1;
constexpr double kHoldAtMost = 3;        // a device further behind than this went back: it is followed
constexpr double kAfterFailure = 1;      // seconds a device is left to settle after a track failed
constexpr uint64_t kFetchedLittle = 65536;  // bytes of a file below which a device has not really fetched it
// A device that says it plays a track of which it fetched nothing, this
// long played by its reports, is stopped and told to play it again
// (gmediarender, given a track after one it could not fetch, may fetch the
// failed URL again instead) …
constexpr double kFetchWait = 3;
// … and one whose clock has not left the start this long played, whatever
// it fetched (gmediarender, after a track it could not fetch, may
// take the next whole and play none of it).
constexpr double kClockStuck = 6;
// A device that answers no poll this long is gone: as long as one request to it may take.
constexpr double kNoAnswer = 6;
// A device paused before its sound got going, resumed, whose clock does not
// move in this long, plays nothing: the track is sent again at the position.
constexpr double kResumeStill = 2;

// The whole second a start that plays on is sought to, so that what is heard
// first is nearest its position: a device sought there sounds from up to
// 0.3 s past it (gmediarender).
constexpr double kSoundsLate = 0.15;
double nearestSecond(double position) { return std::max(0.0, std::round(position - kSoundsLate)); }

// The media token in a URL of the media server: the piece after "/m/".
std::optional<std::string> tokenOf(const std::string& url) {
    const size_t at = url.find("/m/");
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + 3;
    return url.substr(start, url.find('/', start) - start);
}

std::string value(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

}  // namespace

std::shared_ptr<UPnPRenderer> UPnPRenderer::make(const NetworkDevice& device) { return make(device, Options{}); }

std::shared_ptr<UPnPRenderer> UPnPRenderer::make(const NetworkDevice& device, Options options) {
    if (!device.upnp()) return nullptr;
    const bool runTimer = options.runTimer;
    std::shared_ptr<UPnPRenderer> renderer(new UPnPRenderer(device, std::move(options)));
    if (runTimer) {
        renderer->poller_ = std::make_unique<QTimer>();
        renderer->poller_->setInterval(int(kPollInterval * 1000));
        QObject::connect(renderer->poller_.get(), &QTimer::timeout, [weak = renderer->weak()] {
            if (auto self = weak.lock()) self->poll();
        });
        renderer->poller_->start();
    }
    return renderer;
}

UPnPRenderer::UPnPRenderer(const NetworkDevice& device, Options options)
    : device_(device), avURL_(device.upnp()->avTransport), rcURL_(device.upnp()->rendering),
      control_(options.control ? options.control : UPnPControl::network()),
      clock_(options.clock ? *options.clock : Clock::system()), cannotPlayAfter_(options.cannotPlayAfter),
      track_(options.cannotPlayAfter) {
    track_.positionAt = now();
}

UPnPRenderer::~UPnPRenderer() = default;

double UPnPRenderer::now() const { return clock_.monotonic(); }

void UPnPRenderer::send(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done) {
    control_->send(avURL_, "AVTransport", action, std::move(arguments),
                   done ? std::move(done) : [](const UPnPSoap::Reply&) {}, dropped_);
}

void UPnPRenderer::connect(std::function<void(bool connected)> done) {
    if (!rcURL_) return done(true);
    control_->send(*rcURL_, "RenderingControl", "GetVolume", {{"InstanceID", "0"}, {"Channel", "Master"}},
                   [weak = weak(), done = std::move(done)](const UPnPSoap::Reply& reply) {
                       auto self = weak.lock();
                       if (!self) return done(false);
                       // A device that answers at all (a fault included) can be
                       // played to. One that does not is named, not libcurl's words.
                       if (reply.status == 0) {
                           self->errors_.report(Loc::translate("%@ no respondió.", {self->device_.name}));
                           return done(false);
                       }
                       const std::string level = value(reply.values, "CurrentVolume");
                       double volume = 0;
                       const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), volume);
                       if (!reply.error && !level.empty() && ec == std::errc() && end == level.data() + level.size() &&
                           std::isfinite(volume))
                           self->initialVolume_ = std::clamp(volume / 100, 0.0, 1.0);
                       done(true);
                   },
                   dropped_);
}

void UPnPRenderer::abandon() { dropped_->store(true); }

void UPnPRenderer::setQueue(const std::vector<Track>& queue) {
    std::optional<int64_t> current;
    if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size()) current = queue_[size_t(*index_)].id;
    queue_ = queue;
    ++queueVersion_;
    tokens_.clear();
    track_.nextIndexSet.reset();
    if (current) {
        const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Track& t) { return t.id == *current; });
        if (it == queue_.end()) {
            // The track the device plays has left the queue: stop the device
            // too, so it never plays on while the player shows stopped.
            index_.reset();
            if (!stopped_) handle(CoreCommand::stop());
            return;
        }
        index_ = int(it - queue_.begin());
    }
    if (index_) announceNext(*index_);
}

void UPnPRenderer::handle(const CoreCommand& command) {
    if (const auto* play = command.as<CoreCommand::Play>()) {
        start(play->index, play->at);
    } else if (const auto* seek = command.as<CoreCommand::Seek>()) {
        // Whole seconds: renderers such as gmediarender drop a target's
        // fraction, and the position shown is where the device really is.
        const double target = std::isfinite(seek->seconds) ? std::floor(std::max(seek->seconds, 0.0)) : 0.0;
        track_.position = target;
        track_.positionAt = now();
        track_.held = false;
        if (track_.deviceStopped) return;  // it starts there on resume
        // While the track is still being handed over, or was just told to
        // play, the device cannot seek yet: it is sought once it can.
        if (loading_ || track_.handOver || !settled()) {
            track_.pendingSeek = target;
            track_.seekAsked = true;
            return;
        }
        track_.pendingSeek.reset();  // the newer position wins over a start position not yet applied
        seekTo(target);
    } else if (const auto* pause = command.as<CoreCommand::Pause>()) {
        // While a track is still being handed over the device has nothing to
        // pause or resume yet: the hand-over itself does what was asked last.
        if (pause->paused) {
            track_.position = currentPosition();
            paused_ = true;
            track_.positionAt = now();
            if (track_.handOver) track_.handOver->pausedAlong = true;
            if (loading_ || track_.handOver || track_.deviceStopped) return;
            ++pauses_;
            // Still silenced on its way to a hand-over's position, the device
            // has not been heard yet either: it is heard again only once it
            // reports paused (one told to pause that soon after its Play may
            // drop the Pause).
            const bool unheard = std::exchange(track_.heardAt, std::nullopt).has_value();
            if ((!track_.soundGoing || unheard) && pauseEarly()) return;
            send("Pause", {{"InstanceID", "0"}});
        } else {
            paused_ = false;
            track_.positionAt = now();
            if (loading_ || track_.handOver) return;
            if (track_.deviceStopped && index_) return start(*index_, track_.position);
            // A paused device takes up where it stands at once: the clock runs
            // from now, and holds if the device turns out to lag.
            if (state_ == "PAUSED_PLAYBACK") state_ = "PLAYING";
            ++pauses_;
            track_.anchored = true;
            if (track_.pausedEarly) track_.resumed = Resume{now(), track_.reportedAt.value_or(0), track_.position};
            send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
        }
    } else if (command.as<CoreCommand::Stop>()) {
        stopped_ = true;
        paused_ = false;
        index_.reset();
        loading_.reset();
        begin(0, std::nullopt);
        ++generation_;
        send("Stop", {{"InstanceID", "0"}});
        restoreQuiet();
    }
}

// The current track begins, at `from`: all that was known of the one before is dropped.
void UPnPRenderer::begin(double from, const std::optional<std::string>& token) {
    track_ = TrackRun(cannotPlayAfter_);
    track_.token = token;
    track_.startedAt = now();
    track_.position = from;
    track_.positionAt = now();
}

void UPnPRenderer::start(int index, double at) {
    if (index < 0 || size_t(index) >= queue_.size()) return;
    const uint64_t g = ++generation_;
    const Track track = queue_[size_t(index)];
    at = std::isfinite(at) ? std::max(at, 0.0) : 0.0;
    index_ = index;
    stopped_ = false;
    paused_ = false;
    begin(at, std::nullopt);
    answeredAt_ = now();
    if (at > 0) track_.pendingSeek = at;  // sought once it plays, unless it is about there
    // From a position: not heard before the device plays there. Otherwise
    // the device plays it from 0, and a clock past 2 s there has sound going.
    if (std::floor(at) >= 1)
        track_.handOver = HandOver{Step::Loading, now()};
    else
        track_.lowestClock = 0;
    // What the device said of the track before is no news of this one: the
    // position runs on only once it reports playing this one.
    state_ = "TRANSITIONING";
    loading_ = Loc::translate("Enviando «%@» a %@…", {track.displayTitle(), device_.name});
    const uint64_t version = queueVersion_;
    control_->mediaURL(track, device_.host, [weak = weak(), track, index, g, version](std::optional<std::string> url) {
        auto self = weak.lock();
        if (!self) return;
        if (url && version == self->queueVersion_) self->remember(*url, index);
        const double wait = self->settleUntil_ - self->now();
        if (wait <= 0 || !self->poller_) return self->sendTrack(track, index, g, url);
        QTimer::singleShot(int(wait * 1000), self->poller_.get(), [weak, track, index, g, url] {
            if (auto renderer = weak.lock()) renderer->sendTrack(track, index, g, url);
        });
    });
}

void UPnPRenderer::remember(const std::string& url, int index) {
    if (const auto token = tokenOf(url)) tokens_[*token] = index;
}

std::optional<std::string> UPnPRenderer::handOut(const std::string& url) {
    const auto token = tokenOf(url);
    if (token) {
        if (const auto served = control_->served(*token)) servedBefore_[*token] = *served;
    }
    return token;
}

bool UPnPRenderer::fetchedLittle() const {
    if (!track_.token) return false;
    const auto before = servedBefore_.find(*track_.token);
    const std::optional<uint64_t> served = control_->served(*track_.token);
    if (before == servedBefore_.end() || !served) return false;
    uint64_t little = kFetchedLittle;
    // A file smaller than that is fetched once it is all there.
    if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size() && queue_[size_t(*index_)].size > 0)
        little = std::min(little, uint64_t(queue_[size_t(*index_)].size));
    return *served < before->second + little;
}

// The device could not play the current track: said so, and on to the next,
// as at the track's end. The device is stopped first: one that still says it
// plays the failed track may take a new one without playing it
// (gmediarender keeps its broken stream until it stops).
void UPnPRenderer::trackFailed() {
    errors_.report(cannotPlay(device_, queue_, index_));
    send("Stop", {{"InstanceID", "0"}});
    // It reports the failed stream's error only as it stops, and puts it on
    // whatever it was given meanwhile: the next track waits a moment.
    settleUntil_ = now() + kAfterFailure;
    if (size_t(*index_ + 1) < queue_.size()) return start(*index_ + 1, 0);
    stopped_ = true;  // the queue has run out
}

void UPnPRenderer::sendTrack(const Track& track, int index, uint64_t g, const std::optional<std::string>& url) {
    if (!url) {
        if (generation_ != g) return;
        loading_.reset();
        track_.handOver.reset();
        restoreQuiet();
        errors_.report(Loc::translate("No se pudo preparar «%@» para %@.", {track.displayTitle(), device_.name}));
        return;
    }
    if (generation_ != g) return;  // a newer start or a stop came first: the device need not hear of this one
    track_.token = handOut(*url);
    send("SetAVTransportURI",
         {{"InstanceID", "0"}, {"CurrentURI", *url}, {"CurrentURIMetaData", UPnPSoap::didl(track, *url)}},
         [weak = weak(), index, g](const UPnPSoap::Reply& reply) {
             auto self = weak.lock();
             if (!self) return;
             if (reply.error) return self->trackRefused(g, *reply.error);
             if (self->generation_ != g) return;
             // A track that is to end paused is not heard on its way there either.
             if (self->paused_ && !self->track_.handOver) self->track_.handOver = HandOver{Step::Loading, self->now()};
             if (self->paused_) self->track_.handOver->pausedAlong = true;
             if (!self->track_.handOver) {
                 self->restoreQuiet();  // kept silent for a hand-over that this start replaced
                 return self->playTrack(index, g);
             }
             self->track_.handOver->step = Step::Muting;
             self->silence([weak, index, g](bool) {
                 auto renderer = weak.lock();
                 if (!renderer || renderer->generation_ != g || !renderer->track_.handOver) return;
                 renderer->track_.handOver->step = Step::Playing;
                 renderer->playTrack(index, g);
             });
         });
}

void UPnPRenderer::playTrack(int index, uint64_t g) {
    send("Play", {{"InstanceID", "0"}, {"Speed", "1"}}, [weak = weak(), index, g](const UPnPSoap::Reply& played) {
        auto self = weak.lock();
        if (!self) return;
        if (played.error) return self->trackRefused(g, *played.error);
        if (self->generation_ == g) self->played(index);
    });
}

// The device took the Play of a start.
void UPnPRenderer::played(int index) {
    track_.playedAt = now();
    if (track_.handOver) return pollSoon();
    // The start position is applied once the device plays.
    loading_.reset();
    announceNext(index);
}

bool UPnPRenderer::settled() const { return !track_.playedAt || now() - *track_.playedAt >= kSeekAfterPlay; }

// One step of a hand-over, once a poll read the device's state.
void UPnPRenderer::handOverStep(const std::string& state, const std::optional<double>& seconds) {
    HandOver& h = *track_.handOver;
    if (h.step == Step::Loading || h.step == Step::Muting) return;  // the replies move it on
    if (now() - h.since > kHandOverLimit) return giveUpHandOver();
    switch (h.step) {
    case Step::Loading:
    case Step::Muting:
        return;
    case Step::Playing: {
        if (state != "PLAYING") return pollSoon();
        // Silenced, it plays until its sound is going; otherwise the short
        // pause: as soon as it plays.
        const bool silent = quiet_ && quiet_->by != Quiet::By::Nothing;
        // Silenced after its Play, a device still setting its sound up may
        // lose the mute it took (gmediarender sounded aloud from 0.1 s after
        // a SetMute it had answered): set again at each poll until its sound is going.
        if (silent && !track_.soundGoing && h.silencedAt && now() - *h.silencedAt >= kSilenceAgain) {
            h.silencedAt = now();
            if (quiet_->by == Quiet::By::Mute) rendering("SetMute", {{"DesiredMute", "1"}});
            if (quiet_->by == Quiet::By::Volume) rendering("SetVolume", {{"DesiredVolume", "0"}});
        }
        if (silent && !track_.soundGoing) return pollSoon();
        if (!noPause_) return pauseForHandOver();
        if (paused_) return giveUpHandOver();
        seekPlaying(*std::exchange(track_.pendingSeek, std::nullopt));
        return pollSoon();
    }
    case Step::Pausing:
        // Paused once it says so after taking the Pause. One to end paused
        // is heard again only once its clock has stood still a while: a
        // device may say paused while what its sink holds still plays.
        if (state == "PAUSED_PLAYBACK" && h.pauseTaken) {
            if (!paused_) return finishHandOver(true);
            if (!h.pausedSeen || h.pausedSeen->second != seconds) h.pausedSeen = {now(), seconds};
            if (now() - h.pausedSeen->first >= kPausedStill) return finishHandOver(true);
            return pollSoon();
        }
        h.pausedSeen.reset();
        if (state == "PLAYING" && h.pauseTaken && now() - *h.pauseTaken >= kPauseAgain) return pauseForHandOver();
        return pollSoon();
    case Step::Seeking:
        if (paused_) return giveUpHandOver();
        if (track_.pendingSeek) {  // sought elsewhere meanwhile
            seekPlaying(*std::exchange(track_.pendingSeek, std::nullopt));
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
    HandOver& h = *track_.handOver;
    const bool silent = quiet_ && quiet_->by != Quiet::By::Nothing;
    h.step = Step::Seeking;
    h.heardFrom = silent ? at : nearestSecond(at);
    h.heardOnce = silent ? std::floor(at) : h.heardFrom + 1;
    h.soughtAt = now();
    h.below = false;
    seekTo(silent ? std::max(0.0, std::floor(at) - 1) : h.heardFrom);
    track_.position = h.heardFrom;  // shown where it is heard from
}

void UPnPRenderer::pauseForHandOver() {
    track_.handOver->step = Step::Pausing;
    track_.handOver->pauseTaken.reset();
    ++pauses_;  // a poll under way read the device before it
    send("Pause", {{"InstanceID", "0"}}, [weak = weak(), g = generation_](const UPnPSoap::Reply& reply) {
        auto self = weak.lock();
        if (!self || self->generation_ != g || !self->track_.handOver) return;
        HandOver& h = *self->track_.handOver;
        if (h.step != Step::Pausing) return;
        if (reply.error) {
            // Refused: asked again at the next report of playing, a few times at most.
            h.step = Step::Playing;
            if (++h.pauseAsks >= kPauseAsks) self->noPause_ = true;
        } else {
            h.pauseTaken = self->now();
        }
        self->pollSoon();
    });
}

// The end of a hand-over that got there: the device paused (and then taken
// to the position, and playing when it is to play) or playing at it, heard
// again as its owner had it.
void UPnPRenderer::finishHandOver(bool devicePaused, std::optional<double> reported) {
    const HandOver h = *std::exchange(track_.handOver, std::nullopt);
    const bool pausedAlong = h.pausedAlong;
    track_.soundGoing = true;
    double silentFor = 0;  // seconds after its Play, or from now, that the device is heard
    if (devicePaused) {
        const double at = track_.pendingSeek.value_or(0);
        track_.pendingSeek.reset();
        // One to end paused resumes at or below where it was paused. One that
        // plays on, while still silenced, plays from the whole second below
        // (the device drops a Seek's fraction) and is heard once its sound
        // reaches the position; otherwise it starts as near the position as
        // whole seconds allow.
        const bool below = pausedAlong || std::exchange(track_.seekAsked, false);
        const bool silenced = quiet_ && quiet_->by != Quiet::By::Nothing;
        const double target = below || silenced ? std::floor(at) : nearestSecond(at);
        seekTo(target);
        if (!below && !paused_ && silenced) silentFor = at - target;
    }
    // Sought while it played, silenced: its clock just got to the position's second.
    if (!devicePaused && reported && quiet_ && quiet_->by != Quiet::By::Nothing) silentFor = h.heardFrom - *reported;
    if (silentFor <= 0)
        restoreQuiet();
    else if (devicePaused)
        track_.heardAt = std::numeric_limits<double>::infinity();  // until its Play is answered, then until its sound gets there
    else
        heardAfter(silentFor);
    if (devicePaused && !paused_) {
        send("Play", {{"InstanceID", "0"}, {"Speed", "1"}}, [weak = weak(), g = generation_, silentFor](const UPnPSoap::Reply& played) {
            auto self = weak.lock();
            // A Pause meanwhile took the device over.
            if (!self || self->generation_ != g || silentFor <= 0 || !self->track_.heardAt) return;
            if (played.error) {
                self->track_.heardAt.reset();
                return self->restoreQuiet();
            }
            self->heardAfter(silentFor);
        });
        state_ = "PLAYING";
        track_.positionAt = now();
        track_.anchored = true;  // it sounds at once from where it was paused
    }
    if (reported) {
        track_.position = *reported;
        track_.positionAt = now();
    }
    loading_.reset();
    if (index_) announceNext(*index_);
}

// A device kept silent after a hand-over until its sound reaches the
// position, `seconds` from now, is heard from there, as its owner had it.
void UPnPRenderer::heardAfter(double seconds) {
    track_.heardAt = now() + seconds;
    if (poller_)
        QTimer::singleShot(int(std::ceil(seconds * 1000)), Qt::PreciseTimer, poller_.get(), [weak = weak()] {
            if (auto renderer = weak.lock()) renderer->heardWhenDue();
        });
}

void UPnPRenderer::heardWhenDue() {
    if (!track_.heardAt || paused_ || now() < *track_.heardAt - 0.005) return;
    track_.heardAt.reset();
    restoreQuiet();
}

// A hand-over that cannot get there. One to end paused must not be heard:
// the device stops where it is to be, shown paused there, and the track
// starts again there on resume. One to play is left to play on.
void UPnPRenderer::giveUpHandOver() {
    track_.handOver.reset();
    loading_.reset();
    if (paused_) {
        send("Stop", {{"InstanceID", "0"}});
        state_ = "STOPPED";
        track_.deviceStopped = true;
        if (track_.pendingSeek) track_.position = *std::exchange(track_.pendingSeek, std::nullopt);
        track_.positionAt = now();
    }
    restoreQuiet();
    if (index_) announceNext(*index_);
}

// A user's Pause before the device's sound got going would leave it silent
// once resumed: it is silenced at once instead, and paused once it can be,
// then taken back to where the Pause was. False when it cannot be silenced.
bool UPnPRenderer::pauseEarly() {
    if (!rcURL_ || (quiet_ && quiet_->by == Quiet::By::Nothing)) {
        track_.pausedEarly = true;
        return false;
    }
    track_.pendingSeek = track_.position;
    track_.handOver = HandOver{Step::Muting, now()};
    track_.handOver->pausedAlong = true;
    silence([weak = weak(), g = generation_, afterPlay = !quiet_](bool silent) {
        auto self = weak.lock();
        if (!self || self->generation_ != g || !self->track_.handOver) return;
        if (silent) {
            self->track_.handOver->step = Step::Playing;
            if (afterPlay) self->track_.handOver->silencedAt = self->now();
            return self->pollSoon();
        }
        self->track_.handOver.reset();
        self->track_.pendingSeek.reset();
        self->track_.pausedEarly = true;
        if (self->paused_) self->send("Pause", {{"InstanceID", "0"}});
    });
    return true;
}

// To the whole second at or below `seconds`, shown there: a device that
// drops a target's fraction would otherwise be behind what is shown.
void UPnPRenderer::seekTo(double seconds) {
    seconds = std::floor(seconds);
    send("Seek", {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", UPnPSoap::seekTarget(seconds)}});
    ++seeks_;
    track_.position = seconds;
    track_.positionAt = now();
    track_.reportedAt = seconds;
    track_.clockKnown = true;
    track_.held = false;
    track_.anchored = false;  // a playing device sounds from there only after a while
    track_.check.seek();
}

void UPnPRenderer::rendering(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done) {
    UPnPSoap::Arguments all{{"InstanceID", "0"}, {"Channel", "Master"}};
    all.insert(all.end(), arguments.begin(), arguments.end());
    control_->send(*rcURL_, "RenderingControl", action, std::move(all),
                   done ? std::move(done) : [](const UPnPSoap::Reply&) {}, dropped_);
}

// Silences the device for a hand-over, remembering how to leave it after:
// muted, unless its owner had muted it already; where mute is refused, its
// volume at 0. `done` tells whether it is silent, unless a newer start or a
// stop came first.
void UPnPRenderer::silence(std::function<void(bool silent)> done) {
    if (quiet_) return done(quiet_->by != Quiet::By::Nothing);
    if (!rcURL_) {
        quiet_ = Quiet{};
        return done(false);
    }
    const uint64_t g = generation_;
    rendering("GetMute", {}, [weak = weak(), g, done](const UPnPSoap::Reply& read) {
        auto self = weak.lock();
        if (!self || self->generation_ != g) return;
        const std::string current = value(read.values, "CurrentMute");
        if (!read.error && (current == "1" || current == "true")) {
            self->quiet_ = Quiet{Quiet::By::Mute, true, {}};
            return done(true);
        }
        // Set before the answer: whatever ends the hand-over meanwhile undoes it.
        self->quiet_ = Quiet{Quiet::By::Mute, false, {}};
        self->rendering("SetMute", {{"DesiredMute", "1"}}, [weak, g, done](const UPnPSoap::Reply& set) {
            auto renderer = weak.lock();
            if (!renderer || renderer->generation_ != g) return;
            if (set.error) return renderer->silenceByVolume(g, done);
            // Read back: a device may take a SetMute and stay unmuted.
            renderer->rendering("GetMute", {}, [weak, g, done](const UPnPSoap::Reply& check) {
                auto again = weak.lock();
                if (!again || again->generation_ != g) return;
                const std::string muted = value(check.values, "CurrentMute");
                if (!check.error && (muted == "0" || muted == "false")) return again->silenceByVolume(g, done);
                done(true);
            });
        });
    });
}

void UPnPRenderer::silenceByVolume(uint64_t g, std::function<void(bool silent)> done) {
    // The refused or ignored mute needs no undoing; a volume the user set
    // meanwhile goes out now, so it is the one read back and given back.
    const std::string held = quiet_ ? quiet_->volume : std::string();
    quiet_ = Quiet{};
    if (!held.empty()) rendering("SetVolume", {{"DesiredVolume", held}});
    rendering("GetVolume", {}, [weak = weak(), g, done](const UPnPSoap::Reply& read) {
        auto self = weak.lock();
        if (!self || self->generation_ != g) return;
        const std::string level = value(read.values, "CurrentVolume");
        long volume = -1;
        const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), volume);
        if (read.error || level.empty() || ec != std::errc() || end != level.data() + level.size() || volume < 0)
            return done(false);
        self->quiet_ = Quiet{Quiet::By::Volume, false, std::to_string(volume)};
        self->rendering("SetVolume", {{"DesiredVolume", "0"}}, [weak, g, done](const UPnPSoap::Reply& set) {
            auto renderer = weak.lock();
            if (!renderer || renderer->generation_ != g) return;
            if (set.error) renderer->restoreQuiet();  // with a volume the user set meanwhile
            done(!set.error);
        });
    });
}

// The device as its owner had it before the hand-over.
void UPnPRenderer::restoreQuiet() {
    if (!quiet_) return;
    const Quiet q = *std::exchange(quiet_, std::nullopt);
    if (!q.volume.empty()) rendering("SetVolume", {{"DesiredVolume", q.volume}});
    if (q.by == Quiet::By::Mute && !q.wasMuted) rendering("SetMute", {{"DesiredMute", "0"}});
}

void UPnPRenderer::pollSoon() {
    if (!poller_) return;  // without the timer, whoever drives the renderer polls
    QTimer::singleShot(int(kHandOverPoll * 1000), poller_.get(), [weak = weak()] {
        if (auto self = weak.lock()) self->poll();
    });
}

void UPnPRenderer::trackRefused(uint64_t g, const std::string& reason) {
    if (generation_ != g) return;
    loading_.reset();
    track_.handOver.reset();
    restoreQuiet();
    errors_.report(Loc::translate("%@ no acepta la pista: %@", {device_.name, reason}));
}

void UPnPRenderer::announceNext(int index) {
    const int next = index + 1;
    if (next < 0 || size_t(next) >= queue_.size() || track_.nextIndexSet == next) return;
    const uint64_t g = generation_;
    const uint64_t version = queueVersion_;
    const Track track = queue_[size_t(next)];
    control_->mediaURL(track, device_.host, [weak = weak(), track, next, g, version](std::optional<std::string> url) {
        auto self = weak.lock();
        if (!self || !url || version != self->queueVersion_) return;
        self->remember(*url, next);
        if (self->generation_ != g) return;
        self->handOut(*url);
        self->send("SetNextAVTransportURI",
                   {{"InstanceID", "0"}, {"NextURI", *url}, {"NextURIMetaData", UPnPSoap::didl(track, *url)}},
                   [weak, next, g, version](const UPnPSoap::Reply& reply) {
                       auto renderer = weak.lock();
                       if (!renderer || reply.error) return;
                       if (renderer->generation_ == g && renderer->queueVersion_ == version)
                           renderer->track_.nextIndexSet = next;
                   });
    });
}

void UPnPRenderer::setVolume(double volume) {
    if (!rcURL_) return;
    const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    const long level = std::lround(std::sqrt(v) * 100);
    // Held at 0 for a hand-over: the new volume is the one it gets back.
    // Held muted: it waits for the hand-over's end, as some devices (gmediarender)
    // end their mute at any SetVolume and would be heard meanwhile.
    if (quiet_ && quiet_->by != Quiet::By::Nothing) {
        quiet_->volume = std::to_string(level);
        return;
    }
    rendering("SetVolume", {{"DesiredVolume", std::to_string(level)}});
}

double UPnPRenderer::currentPosition() const {
    if (track_.handOver) return track_.pendingSeek.value_or(track_.position);  // where it will land
    if (track_.pendingSeek) return *track_.pendingSeek;
    if (!stopped_ && !paused_ && !track_.held && state_ == "PLAYING")
        return track_.position + std::max(0.0, now() - track_.positionAt);
    return track_.position;
}

void UPnPRenderer::poll() {
    if (stopped_ || !index_ || polling_) return;  // one poll at a time: a slow device gets no pile of them
    polling_ = true;
    const uint64_t g = generation_;
    const uint64_t seeks = seeks_;
    const uint64_t pauses = pauses_;
    send("GetTransportInfo", {{"InstanceID", "0"}}, [weak = weak(), g, seeks, pauses](const UPnPSoap::Reply& transport) {
        auto self = weak.lock();
        if (!self) return;
        if (transport.status == 0 && self->now() - self->answeredAt_ >= kNoAnswer && self->generation_ == g)
            self->deviceLost();
        if (transport.status != 0) self->answeredAt_ = self->now();
        if (transport.error) {
            self->polling_ = false;
            return;
        }
        self->send("GetPositionInfo", {{"InstanceID", "0"}}, [weak, g, seeks, pauses, transport](const UPnPSoap::Reply& position) {
            auto renderer = weak.lock();
            if (!renderer) return;
            renderer->polling_ = false;
            // Asked before a pause or a resume went out: all of it is of before.
            if (position.error || renderer->generation_ != g || pauses != renderer->pauses_) return;
            auto values = position.values;
            // Asked before a Seek went out: the position is that of before.
            if (seeks != renderer->seeks_) values.erase("RelTime");
            renderer->applyPoll(transport.values, values);
        });
    });
}

// A reported position of the current track. The position shown runs on from
// the last report between polls; a report that agrees with it (one in whole
// seconds agrees with anything within that second, and a playing device's
// with anything up to a second past that) leaves it be, so it does not jump
// back. One that lags it further while it plays holds it until the device
// catches up (one far behind went back, and is followed), and one ahead of
// it moves it on.
void UPnPRenderer::takePosition(double seconds, bool wholeSecond, bool playing) {
    TrackRun& t = track_;
    const double shown = currentPosition();
    const double upTo = seconds + (wholeSecond ? 1.0 : 0.0) + (playing ? kReportLag : 0.0);
    t.positionAt = now();
    t.held = false;
    // Only a clock started as the device sounded (a resume) may run ahead of its reports.
    const double trusted = upTo + (playing && t.anchored ? kReportBehind : 0.0);
    if (t.clockKnown && shown >= seconds && shown <= trusted) {
        t.position = shown;
    } else if (t.clockKnown && playing && !paused_ && shown > trusted && shown < trusted + kHoldAtMost &&
               state_ == "PLAYING") {
        t.position = shown;
        t.held = true;
    } else {
        t.position = seconds;
    }
}

void UPnPRenderer::applyPoll(const std::map<std::string, std::string>& transport,
                             const std::map<std::string, std::string>& position) {
    heardWhenDue();
    const std::string reported = value(transport, "CurrentTransportState");
    const std::string state = reported.empty() ? state_ : reported;

    const std::string relTime = value(position, "RelTime");
    const std::optional<double> seconds = UPnPSoap::seconds(relTime);
    const std::optional<std::string> named = tokenOf(value(position, "TrackURI"));
    // A device that went on by itself to the announced track. Some name it
    // as soon as they have it lined up, while their clock still runs for the
    // track before (gmediarender about a second and a half early): it plays
    // once the clock starts again.
    if (const auto& token = named) {
        const auto it = tokens_.find(*token);
        // Only onward: a device still naming the track before a start (one
        // it failed on, say) has not gone back to it.
        if (it != tokens_.end() && (!index_ || *index_ + 1 == it->second)) {
            if (!track_.namedNext || track_.namedNext->first != it->second) track_.namedNext = {it->second, now()};
            const bool restarted = !seconds || !track_.reportedAt || *seconds < *track_.reportedAt;
            if (restarted || (state == "PLAYING" && now() - track_.namedNext->second > kNamedEarly)) {
                index_ = it->second;
                begin(0, *token);
                track_.soundGoing = true;  // it went on without a gap
                announceNext(it->second);
            }
        }
    }
    const bool wasPlaying = state_ == "PLAYING";
    // What the device reports of another of our files (the track before,
    // while it has not taken this one yet) tells nothing of this one.
    const bool ofCurrent = !named || named == track_.token;
    const UPnPTrackCheck::Verdict verdict = track_.check.judge(
        {now(), state, value(transport, "CurrentTransportStatus") == "ERROR_OCCURRED", ofCurrent, seconds, wasPlaying,
         paused_, loading_.has_value(), now() - track_.startedAt, fetchedLittle()});
    if (ofCurrent && track_.check.leftStart()) track_.clockKnown = true;
    if (state == "PLAYING" && ofCurrent) {
        // Its sound is going once its clock has run on a while (or it has
        // played a while without a clock).
        if (!track_.playingSince) track_.playingSince = now();
        if (seconds) track_.lowestClock = std::min(track_.lowestClock.value_or(*seconds), *seconds);
        if ((seconds && *seconds - *track_.lowestClock >= kHandOverRun) || now() - *track_.playingSince >= kClockStill)
            track_.soundGoing = true;
    }
    // A report naming the next track early is still of this one's clock;
    // during a hand-over the device's clock is of a run not heard, and one
    // stopped at the position by a hand-over given up reports none.
    if (seconds) {
        if (!track_.handOver && !track_.deviceStopped) takePosition(*seconds, relTime.find('.') == std::string::npos, state == "PLAYING");
        track_.reportedAt = *seconds;
    }
    state_ = state;

    if (track_.handOver) {
        handOverStep(state, ofCurrent ? seconds : std::nullopt);
        if (track_.handOver) return;
    }

    if (state == "PLAYING" && track_.pendingSeek && !loading_ && settled()) {
        const double target = std::floor(*std::exchange(track_.pendingSeek, std::nullopt));
        if (std::exchange(track_.seekAsked, false) || std::abs(track_.position - target) > kSeekTolerance)
            seekTo(target);
    }

    if (!index_) return;
    // Resumed after a Pause that came before its sound got going, it plays nothing.
    if (track_.resumed && state == "PLAYING" && seconds && !paused_) {
        const Resume resumed = *track_.resumed;
        if (*seconds > resumed.clock) {
            track_.resumed.reset();
        } else if (now() - resumed.at >= kResumeStill) {
            return start(*index_, resumed.position);
        }
    }
    // Says it plays, having fetched nothing of it, or with its clock still
    // at the start long after: stopped and told to play once more.
    const double played = track_.check.played();
    if (state == "PLAYING" && ofCurrent && !paused_ && !loading_ && !track_.replayed && !track_.check.leftStart() &&
        ((played >= kFetchWait && fetchedLittle()) || played >= kClockStuck)) {
        track_.replayed = true;
        ++pauses_;  // a poll under way reads the device between the two
        send("Stop", {{"InstanceID", "0"}});
        send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
        return;
    }
    if (verdict == UPnPTrackCheck::Verdict::Failed) return trackFailed();
    if (verdict == UPnPTrackCheck::Verdict::Ended) {
        if (size_t(*index_ + 1) < queue_.size())
            start(*index_ + 1, 0);
        else
            stopped_ = true;  // the queue has run out
    }
}

// No poll answered for as long as a request may take: the device is gone,
// and playback with it.
void UPnPRenderer::deviceLost() {
    track_.position = currentPosition();
    track_.positionAt = now();
    errors_.report(Loc::translate("%@ no respondió.", {device_.name}));
    stopped_ = true;
    paused_ = false;
    loading_.reset();
    track_.handOver.reset();
    quiet_.reset();  // nothing reaches it
    ++generation_;
}

CoreStatus UPnPRenderer::status() const {
    return makeStatus({device_, queue_, index_, stopped_, paused_, currentPosition(), loading_, errors_,
                       Loc::translate("Archivo original → %@ (lo decodifica el propio aparato)", {device_.name})});
}

void UPnPRenderer::shutdown() {
    // An abandoned connection gave the device nothing to stop.
    if (!dropped_->load()) handle(CoreCommand::stop());
    poller_.reset();
}

}  // namespace quavel
