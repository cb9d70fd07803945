#include "Network/UPnPRenderer.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Platform/Clock.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

constexpr double kPollInterval = 1;
constexpr double kSeekTolerance = 3;     // a start position closer than this is not sought
constexpr double kHandOverPoll = 0.15;   // the polls of a hand-over
constexpr double kClockStill = 5;        // a device playing this long is taken as ready whatever its clock says
// A device just told to play a track may not take a Seek yet (gmediarender
// dropped every one sent as soon as its Play was answered, took every one
// sent 0.3 s or 0.5 s after, and once, under load, froze at the target): one
// asked for sooner goes out at the first report of playing after this long.
constexpr double kSeekAfterPlay = 0.5;
constexpr double kNamedEarly = 5;        // a next track named this long without a new clock is taken anyway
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
// A device paused before its sound got going, resumed, whose clock does not
// move in this long, plays nothing: the track is sent again at the position.
constexpr double kResumeStill = 2;

std::string value(const std::map<std::string, std::string>& values, const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

}  // namespace

// The media token in a URL of the media server: the piece after "/m/".
std::optional<std::string> UPnPRenderer::tokenOf(const std::string& url) {
    const size_t at = url.find("/m/");
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + 3;
    return url.substr(start, url.find('/', start) - start);
}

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
        renderer->soon_ = std::make_unique<QTimer>();
        renderer->soon_->setSingleShot(true);
        renderer->soon_->setTimerType(Qt::PreciseTimer);
        QObject::connect(renderer->soon_.get(), &QTimer::timeout, [weak = renderer->weak()] {
            if (auto self = weak.lock()) self->poll();
        });
    }
    return renderer;
}

UPnPRenderer::UPnPRenderer(const NetworkDevice& device, Options options)
    : device_(device), avURL_(device.upnp()->avTransport), rcURL_(device.upnp()->rendering),
      control_(options.control ? options.control : UPnPControl::network()),
      clock_(options.clock ? *options.clock : Clock::system()), cannotPlayAfter_(options.cannotPlayAfter),
      owed_(options.owed ? *options.owed : UPnPOwed::shared()), reach_(clock_), track_(options.cannotPlayAfter),
      shown_(clock_) {
    owed_.drive(device_.id, true);
}

UPnPRenderer::~UPnPRenderer() { owed_.drive(device_.id, false); }

double UPnPRenderer::now() const { return clock_.monotonic(); }

void UPnPRenderer::send(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done,
                        UPnPControl::Order order) {
    control_->send(avURL_, "AVTransport", action, std::move(arguments),
                   done ? std::move(done) : [](const UPnPSoap::Reply&) {}, dropped_, order);
}

void UPnPRenderer::connect(std::function<void(bool connected)> done) {
    if (!rcURL_) return done(true);
    // What it is still owed goes first (after a Stop, when it plays on a file
    // of ours): its volume and mute read after are its owner's.
    owed_.pay(device_.id, true, [weak = weak(), done = std::move(done)] {
        if (auto self = weak.lock()) return self->readVolume(done);
        done(false);
    });
}

void UPnPRenderer::readVolume(const std::function<void(bool connected)>& done) {
    rendering("GetVolume", {}, [weak = weak(), done](const UPnPSoap::Reply& reply) {
        auto self = weak.lock();
        if (!self) return done(false);
        // A device that answers at all (a fault included) can be
        // played to. One that does not is named, not libcurl's words.
        if (reply.status == 0) {
            self->errors_.report(Loc::translate("%@ no respondió.", {self->device_.name}));
            return done(false);
        }
        if (const std::optional<long> level = levelOf(reply)) {
            self->volume_ = std::to_string(*level);
            self->initialVolume_ = std::clamp(double(*level) / 100, 0.0, 1.0);
        }
        done(true);
    });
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
        shown_.position = target;
        shown_.positionAt = now();
        shown_.held = false;
        if (track_.deviceStopped) return;  // it starts there on resume
        // While the track is still being handed over, or was just told to
        // play, the device cannot seek yet: it is sought once it can.
        if (onItsWay()) {
            handOver_->target = target;
            handOver_->sought = true;
            return;
        }
        if (loading_ || !settled()) {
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
            shown_.position = currentPosition();
            shown_.soughtZero.reset();
            paused_ = true;
            shown_.positionAt = now();
            if (onItsWay()) handOver_->pausedAlong = true;
            if (loading_ || onItsWay() || track_.deviceStopped) return;
            ++pauses_;
            // Still silenced on its way to a hand-over's position, the device
            // has not been heard yet either: it is heard again only once it
            // reports paused (one told to pause that soon after its Play may
            // drop the Pause).
            if ((!track_.soundGoing || handOver_) && pauseEarly()) return;
            pauseInPlace();
        } else {
            paused_ = false;
            shown_.positionAt = now();
            // Resumed while a Pause of a track heard is still being confirmed:
            // the device plays on from where it is; silenced meanwhile, it is
            // taken back to where it paused.
            if (handOver_ && handOver_->inPlace && handOver_->step != Step::Hearing) {
                if (handOver_->quiet && handOver_->quiet->by != Quiet::By::Nothing) return resumeInPlace();
                leaveHandOver(Exit::Resumed);
            }
            if (loading_ || onItsWay()) return;
            if (track_.deviceStopped && index_) return start(*index_, shown_.position);
            // A paused device takes up where it stands at once: the clock runs
            // from now, and holds if the device turns out to lag.
            if (state_ == "PAUSED_PLAYBACK") state_ = "PLAYING";
            ++pauses_;
            shown_.anchored = true;
            if (track_.pausedEarly) track_.resumed = Resume{now(), shown_.reportedAt.value_or(0), shown_.position};
            send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
        }
    } else if (command.as<CoreCommand::Stop>()) {
        stop(false);
    }
}

// A Stop; the renderer's last (another output chosen, or a quit, which may
// not wait for a device that does not answer) is owed until the device answers it.
void UPnPRenderer::stop(bool last) {
    stopped_ = true;
    paused_ = false;
    index_.reset();
    loading_.reset();
    begin(0, std::nullopt);
    ++generation_;
    // Not behind a Pause the device leaves unanswered.
    const bool pauseHangs = handOver_ && handOver_->pauseAsked && now() - *handOver_->pauseAsked >= kPauseAgain;
    const auto order = pauseHangs ? UPnPControl::Order::atOnce : UPnPControl::Order::inTurn;
    if (last)
        owed_.stop(device_, control_, order);
    else
        send("Stop", {{"InstanceID", "0"}}, {}, order);
    leaveHandOver(Exit::Stopped);
}

// The current track begins, at `from`: all that was known of the one before is dropped.
void UPnPRenderer::begin(double from, const std::optional<std::string>& token) {
    track_ = TrackRun(cannotPlayAfter_);
    track_.token = token;
    track_.startedAt = now();
    shown_.begin(from);
}

void UPnPRenderer::start(int index, double at) {
    if (index < 0 || size_t(index) >= queue_.size()) return;
    const uint64_t g = ++generation_;
    const Track track = queue_[size_t(index)];
    const bool fromAnother = state_ == "PLAYING";
    at = std::isfinite(at) ? std::max(at, 0.0) : 0.0;
    index_ = index;
    stopped_ = false;
    paused_ = false;
    begin(at, std::nullopt);
    shown_.clockLag.reset();  // drawn anew at each start
    reach_.reset();
    giveBackOwed();
    leaveHandOver(Exit::NewStart);
    // From a position: not heard before the device plays there. Otherwise
    // the device plays it from 0 (sought once it plays, unless it is about
    // there), and a clock past 2 s there has sound going.
    if (std::floor(at) >= 1) {
        if (!handOver_) beginHandOver(Step::Loading);
        handOver_->target = at;
    } else {
        if (at > 0) track_.pendingSeek = at;
        track_.lowestClock = 0;
        track_.fromTheTop = true;
        shown_.timed = false;
        shown_.cold = !fromAnother;  // one playing another track sounds at once
        shown_.fromAnother = fromAnother;
    }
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
        owed_.handedOut(device_.id, *token);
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
    queueEnded();
}

void UPnPRenderer::queueEnded() {
    stopped_ = true;
    leaveHandOver(Exit::Stopped);
}

void UPnPRenderer::sendTrack(const Track& track, int index, uint64_t g, const std::optional<std::string>& url) {
    if (!url) {
        if (generation_ != g) return;
        loading_.reset();
        leaveHandOver(Exit::Refused);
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
             auto& h = self->handOver_;
             if (self->paused_) {
                 if (!h) self->beginHandOver(Step::Loading);
                 if (!h->target) {
                     h->target = std::exchange(self->track_.pendingSeek, std::nullopt).value_or(0);
                     h->sought = std::exchange(self->track_.seekAsked, false);
                 }
                 h->pausedAlong = true;
             }
             // Kept silent only for a hand-over that this start replaced.
             if (h && !h->target) self->leaveHandOver(Exit::Heard);
             if (!h) return self->playTrack(index, g);
             h->step = Step::Muting;
             self->silence([weak, index, g, id = h->id](bool) {
                 auto renderer = weak.lock();
                 if (!renderer || renderer->generation_ != g || !renderer->handOver(id)) return;
                 renderer->handOver_->step = Step::Playing;
                 renderer->playTrack(index, g);
             });
         });
}

void UPnPRenderer::playTrack(int index, uint64_t g) {
    const double sent = now();
    send("Play", {{"InstanceID", "0"}, {"Speed", "1"}}, [weak = weak(), index, g, sent](const UPnPSoap::Reply& played) {
        auto self = weak.lock();
        if (!self) return;
        if (played.error) return self->trackRefused(g, *played.error);
        if (self->generation_ == g) self->played(index, sent);
    });
}

// The device took the Play of a start, sent at `sent`.
void UPnPRenderer::played(int index, double sent) {
    track_.playedAt = now();
    shown_.tookPlay = (sent + now()) / 2;
    shown_.soundAtPlay = !shown_.cold;
    if (onItsWay()) return pollSoon();
    // The start position is applied once the device plays.
    loading_.reset();
    announceNext(index);
    if (!shown_.timed) pollSoon(UPnPRendererClock::kTurnPoll);
}

bool UPnPRenderer::settled() const { return !track_.playedAt || now() - *track_.playedAt >= kSeekAfterPlay; }

// To the whole second at or below `seconds`, shown there: a device that
// drops a target's fraction would otherwise be behind what is shown.
void UPnPRenderer::seekTo(double seconds, UPnPControl::Order order, std::function<void(bool taken)> then) {
    seconds = std::floor(seconds);
    const uint64_t seek = ++seeks_;
    shown_.sought(seconds);
    track_.check.seek();
    // A playing device sounds from the target by the time it answers: the
    // first turn of its clock after tells that lag.
    const double sent = now(), began = track_.startedAt;
    const uint64_t pauses = pauses_;
    send("Seek", {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", UPnPSoap::seekTarget(seconds)}},
         [weak = weak(), seek, pauses, began, sent, seconds, then = std::move(then)](const UPnPSoap::Reply& reply) {
             auto self = weak.lock();
             if (self && then) then(!reply.error);
             if (!self || reply.error || seek != self->seeks_ || pauses != self->pauses_) return;
             if (self->track_.startedAt != began || self->shown_.timed || self->paused_ || self->handOver_ ||
                 self->state_ != "PLAYING")
                 return;
             self->shown_.soughtZero = (sent + self->now()) / 2 - seconds;
         },
         order);
}

void UPnPRenderer::rendering(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done) {
    rendering(action, std::move(arguments), UPnPControl::Order::inTurn, std::move(done));
}

void UPnPRenderer::rendering(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Order order,
                             UPnPControl::Reply done) {
    UPnPSoap::Arguments all{{"InstanceID", "0"}, {"Channel", "Master"}};
    all.insert(all.end(), arguments.begin(), arguments.end());
    control_->send(*rcURL_, "RenderingControl", action, std::move(all),
                   done ? std::move(done) : [](const UPnPSoap::Reply&) {}, dropped_, order);
}

void UPnPRenderer::pollSoon() { pollSoon(kHandOverPoll); }

// One poll soon, unless one is due sooner already.
void UPnPRenderer::pollSoon(double after) {
    if (!soon_) return;  // without the timer, whoever drives the renderer polls
    const int ms = std::max(0, int(after * 1000));
    if (soon_->isActive() && soon_->remainingTime() <= ms) return;
    soon_->start(ms);
}

void UPnPRenderer::trackRefused(uint64_t g, const std::string& reason) {
    if (generation_ != g) return;
    loading_.reset();
    leaveHandOver(Exit::Refused);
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
    const std::string level = std::to_string(std::lround(std::sqrt(v) * 100));
    // Held at 0 for a hand-over: the new volume is the one it gets back.
    // Held muted: it waits for the hand-over's end, as some devices (gmediarender)
    // end their mute at any SetVolume and would be heard meanwhile. Owed
    // its give-back: it goes with that.
    if (handOver_ && handOver_->quiet && handOver_->quiet->by != Quiet::By::Nothing) {
        handOver_->quiet->volume = level;
        return;
    }
    if (owed_.holdVolume(device_.id, level)) return;
    // A volume it has already is not sent: some devices (gmediarender) end
    // their owner's mute at any SetVolume, the player's own at its choice included.
    if (level == volume_) return;
    volume_ = level;
    rendering("SetVolume", {{"DesiredVolume", level}});
}

double UPnPRenderer::currentPosition() const { return shown_.shownBy(view()); }

UPnPRendererClock::View UPnPRenderer::view() const {
    UPnPRendererClock::View v;
    if (onItsWay()) v.fixed = handOver_->target.value_or(shown_.position);  // where it will land
    else v.fixed = track_.pendingSeek;
    v.paused = paused_;
    v.runs = !stopped_ && !paused_ && state_ == "PLAYING";
    return v;
}

void UPnPRenderer::poll() {
    pauseUnanswered();
    if (reach_.gone()) return askGone();
    if (stopped_ || !index_ || polling_) return;  // one poll at a time: a slow device gets no pile of them
    polling_ = true;
    const uint64_t g = generation_;
    const uint64_t seeks = seeks_;
    const uint64_t pauses = pauses_;
    send("GetTransportInfo", {{"InstanceID", "0"}}, [weak = weak(), g, seeks, pauses](const UPnPSoap::Reply& transport) {
        auto self = weak.lock();
        if (!self) return;
        if (transport.status == 0 && self->reach_.silentTooLong() && self->generation_ == g)
            self->deviceLost();
        if (transport.status != 0) {
            self->reach_.answered();
            self->giveBackOwed();
        }
        if (transport.error) {
            self->polling_ = false;
            if (self->reach_.gone()) self->askGone();  // said gone just now: asked again at once
            return;
        }
        const double asked = self->now();
        self->send("GetPositionInfo", {{"InstanceID", "0"}}, [weak, g, seeks, pauses, transport, asked](const UPnPSoap::Reply& position) {
            auto renderer = weak.lock();
            if (!renderer) return;
            renderer->polling_ = false;
            // Asked before a pause or a resume went out: all of it is of before.
            if (position.error || renderer->generation_ != g || pauses != renderer->pauses_) return;
            auto values = position.values;
            // Asked before a Seek went out: the position is that of before.
            if (seeks != renderer->seeks_) values.erase("RelTime");
            // Its clock was read before its answer came, not when the main
            // thread, busy or held, took the answer after.
            const double answered = position.answeredAt > 0 ? std::clamp(position.answeredAt, asked, renderer->now())
                                                            : renderer->now();
            renderer->applyPoll(transport.values, values, asked, answered);
        });
    });
}

// The announced next track a report of the device's track names: the device
// went on to it by itself. Only onward: a device still naming the track
// before a start (one it failed on, say) has not gone back to it.
std::optional<int> UPnPRenderer::onwardTo(const std::optional<std::string>& token) const {
    if (!token || !index_) return std::nullopt;
    const auto it = tokens_.find(*token);
    if (it == tokens_.end() || it->second != *index_ + 1) return std::nullopt;
    return it->second;
}

// A device that went on by itself to the announced track `onward` (its
// media `token`), as a poll reports it in `state` at `seconds`. Some name it
// as soon as they have it lined up, while their clock still runs for the
// track before (gmediarender about a second and a half early): it plays
// once the clock starts again, and is followed then. True while it is named
// so early, its clock still that of the track before.
bool UPnPRenderer::followOnward(int onward, const std::string& token, const std::string& state,
                                const std::optional<double>& seconds, double answered) {
    if (!track_.namedNext || track_.namedNext->first != onward) track_.namedNext = {onward, now()};
    const bool restarted = !seconds || !shown_.reportedAt || *seconds < *shown_.reportedAt;
    // Its sound moves on as the clock shown for the track before
    // runs past that track's end; its own clock, lagging its sound,
    // starts again only a while after.
    const bool playedOut = index_ && size_t(*index_) < queue_.size() && shown_.timed && shown_.anchored &&
                           !shown_.held && !paused_ && state == "PLAYING" && state_ == "PLAYING" &&
                           currentPosition() >= queue_[size_t(*index_)].duration;
    if (restarted || playedOut || (state == "PLAYING" && now() - track_.namedNext->second > kNamedEarly)) {
        // Its clock began again between this report and the last one
        // of the track before, and so did its sound.
        const double lastAsked = shown_.lastTick ? shown_.lastTick->asked : shown_.reportedWhen;
        // Without a gap, the track began where the one before ended,
        // by the clock shown for that one when it ran with the
        // device's sound (its clock's lag may change at the change:
        // gmediarender's did by 0.35 s on a busy machine). Named
        // before that clock reached the end (gmediarender resets its
        // clock while the last of the track before is still to be
        // heard), it sounds from that end, not from now.
        std::optional<double> past;
        if (index_ && size_t(*index_) < queue_.size() && shown_.timed && shown_.anchored && !shown_.held &&
            !paused_ && state == "PLAYING" && state_ == "PLAYING") {
            const double over = currentPosition() - queue_[size_t(*index_)].duration;
            if (over >= -UPnPRendererClock::kLagMost && over <= 1 + UPnPRendererClock::kLagMost) past = over;
        }
        // A user's Pause the device was not heard to take holds on the
        // track it moved to: kept silent, or silenced at once, paused
        // there and taken back to its start.
        const bool held = paused_;
        const std::optional<double> clockBefore = !restarted && playedOut ? seconds : std::nullopt;
        index_ = onward;
        leaveHandOver(held ? Exit::NewStart : Exit::Followed);
        begin(std::max(0.0, past.value_or(0)), token);
        if (past && *past < 0) shown_.positionAt = now() - *past;  // its start, still to come
        track_.clockBefore = clockBefore;
        track_.soundGoing = true;  // it went on without a gap
        shown_.timed = past.has_value();
        shown_.clockKnown = past.has_value();
        shown_.carried = past.has_value();
        shown_.clockLag.reset();  // this track's clock lags by its own
        // Otherwise by its clock. Its first report of the track may
        // come early or late (gmediarender: up to half a second either
        // way of the lag its turns show): a turn of its second still times it.
        if (!past && restarted && seconds && state == "PLAYING" && !paused_ && answered - lastAsked < 1) {
            shown_.timeAt(*seconds, lastAsked, answered, view());
            shown_.timed = false;
        }
        announceNext(onward);
        if (held && !pauseEarly(true)) pauseInPlace();
    } else if (state == "PLAYING" && !paused_) {
        pollSoon(UPnPRendererClock::kTurnPoll);  // watched closely, so the change is shown as it is heard
        return true;
    }
    return false;
}

void UPnPRenderer::applyPoll(const std::map<std::string, std::string>& transport,
                             const std::map<std::string, std::string>& position, double asked, double answered) {
    heardWhenDue();
    const std::string reported = value(transport, "CurrentTransportState");
    const std::string state = reported.empty() ? state_ : reported;

    const std::string relTime = value(position, "RelTime");
    std::optional<double> seconds = UPnPSoap::seconds(relTime);
    const std::optional<std::string> named = tokenOf(value(position, "TrackURI"));
    // Started from the top, a device that does not say it plays yet reports
    // the run before (stopped, gmediarender keeps the track and the place it
    // stopped at): that neither moves the clock shown nor tells that the
    // device went on by itself.
    const bool runBefore = track_.fromTheTop && !track_.playingSince && state != "PLAYING";
    bool namedEarly = false;  // names the next track, its clock still that of this one
    if (const std::optional<int> onward = runBefore ? std::nullopt : onwardTo(named))
        namedEarly = followOnward(*onward, *named, state, seconds, answered);
    // The clock of the track before, still running after the change shown: nothing of this one.
    if (seconds && track_.clockBefore && *seconds >= *track_.clockBefore) {
        seconds.reset();
    } else if (seconds) {
        track_.clockBefore.reset();
    }
    const bool wasPlaying = state_ == "PLAYING";
    // What the device reports of another of our files (the track before,
    // while it has not taken this one yet) tells nothing of this one.
    const bool ofCurrent = !named || named == track_.token;
    const UPnPTrackCheck::Verdict verdict = track_.check.judge(
        {now(), state, value(transport, "CurrentTransportStatus") == "ERROR_OCCURRED", ofCurrent, seconds, wasPlaying,
         paused_, loading_.has_value(), now() - track_.startedAt, fetchedLittle()});
    if (ofCurrent && track_.check.leftStart()) shown_.clockKnown = true;
    if (ofCurrent && state != "PLAYING") {
        shown_.soundAtPlay = false;
        shown_.soughtZero.reset();
    }
    if (state == "PLAYING" && ofCurrent) {
        // Its sound is going once its clock has run on a while (or it has
        // played a while without a clock).
        if (!track_.playingSince) track_.playingSince = now();
        if (seconds) track_.lowestClock = std::min(track_.lowestClock.value_or(*seconds), *seconds);
        if ((seconds && *seconds - *track_.lowestClock >= kHandOverRun) || now() - *track_.playingSince >= kClockStill)
            track_.soundGoing = true;
    }
    // Still at its first second when a sound begun as it took its Play (or
    // first said it played) would have turned its clock, even late: its
    // sound began later, or has not yet.
    if (state == "PLAYING" && ofCurrent && seconds == 0.0 && !shown_.timed && track_.playedAt &&
        asked - std::max(*track_.playedAt, *track_.playingSince) > 1 + UPnPRendererClock::kLagMost + UPnPRendererClock::kLateReport) {
        shown_.late = true;
        shown_.soundAtPlay = false;
    }
    // Says it plays, having fetched nothing of it a while after its Play
    // (silenced for a hand-over too), or with its clock still at the start
    // long after: stopped and told to play once more.
    if (index_ && state == "PLAYING" && ofCurrent && !paused_ && !track_.replayed && !track_.check.leftStart() &&
        ((track_.playedAt && now() - std::max(*track_.playedAt, *track_.playingSince) >= kFetchWait &&
          fetchedLittle()) ||
         (!loading_ && track_.check.played() >= kClockStuck))) {
        track_.replayed = true;
        ++pauses_;  // a poll under way reads the device between the two
        send("Stop", {{"InstanceID", "0"}});
        send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
        return;
    }
    // A report naming the next track early is still of this one's clock;
    // during a hand-over the device's clock is of a run not heard, and one
    // stopped at the position by a hand-over given up reports none.
    if (seconds) {
        // A fraction of nothing tells no more than a whole second
        // (gmediarender repeats a Seek's target so until its clock next reads).
        const bool wholeSecond = relTime.find('.') == std::string::npos || *seconds == std::floor(*seconds);
        if (!onItsWay() && !track_.deviceStopped && !runBefore)
            shown_.take(*seconds, wholeSecond, state == "PLAYING", view());
        const bool ownWay = paused_ || handOver_ || track_.deviceStopped;
        const bool itsClock = state == "PLAYING" && (ofCurrent || namedEarly);
        if (const auto next = shown_.watch(*seconds, wholeSecond, itsClock, ownWay, asked, answered, view()))
            pollSoon(*next);
        if (!runBefore) shown_.reported(*seconds);
    }
    state_ = state;

    if (onItsWay()) {
        handOverStep(state, ofCurrent ? seconds : std::nullopt);
        if (onItsWay()) return;
    }

    if (state == "PLAYING" && track_.pendingSeek && !loading_ && settled()) {
        const double target = std::floor(*std::exchange(track_.pendingSeek, std::nullopt));
        if (std::exchange(track_.seekAsked, false) || std::abs(shown_.position - target) > kSeekTolerance)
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
    if (verdict == UPnPTrackCheck::Verdict::Failed) return trackFailed();
    if (verdict == UPnPTrackCheck::Verdict::Ended) {
        if (size_t(*index_ + 1) < queue_.size())
            start(*index_ + 1, 0);
        else
            queueEnded();
    }
}

// No poll answered for as long as a request may take: the device is gone,
// and playback with it.
void UPnPRenderer::deviceLost() {
    shown_.position = currentPosition();
    shown_.positionAt = now();
    errors_.report(Loc::translate("%@ no respondió.", {device_.name}));
    stopped_ = true;
    paused_ = false;
    loading_.reset();
    leaveHandOver(Exit::Lost);  // owed to the device once it answers again
    ++generation_;
    reach_.sayGone();
}

// A device said gone is asked now and then whether it answers again: one
// that does, still playing or holding a track of ours, which is shown
// stopped, is stopped. One that plays what another control point gave it is
// left alone, and so is one that stopped by itself.
void UPnPRenderer::askGone() {
    if (polling_ || !reach_.dueToAsk()) return;
    polling_ = true;
    const uint64_t g = generation_;
    const double asked = now();
    send("GetTransportInfo", {{"InstanceID", "0"}}, [weak = weak(), g, asked](const UPnPSoap::Reply& transport) {
        auto self = weak.lock();
        if (!self) return;
        if (self->generation_ != g || !self->reach_.gone()) {
            self->polling_ = false;
            return;
        }
        if (transport.status == 0) {
            self->polling_ = false;
            const double wait = self->reach_.askAgain(asked);
            if (wait <= 0) return self->askGone();
            return self->pollSoon(wait);
        }
        self->reach_.answered();
        const std::string state = value(transport.values, "CurrentTransportState");
        self->send("GetPositionInfo", {{"InstanceID", "0"}}, [weak, g, state](const UPnPSoap::Reply& position) {
            auto renderer = weak.lock();
            if (!renderer) return;
            renderer->polling_ = false;
            if (renderer->generation_ != g) return;
            // A URL it names that is none of ours: another control point's.
            const std::string uri = value(position.values, "TrackURI");
            const std::optional<std::string> named = tokenOf(uri);
            const bool ours = position.error || uri.empty() ||
                              (named && (named == renderer->track_.token || renderer->tokens_.count(*named)));
            if (ours && state != "STOPPED" && state != "NO_MEDIA_PRESENT") renderer->send("Stop", {{"InstanceID", "0"}});
            renderer->giveBackOwed();  // after the Stop: nothing of it is heard
        });
    });
}

CoreStatus UPnPRenderer::status() const {
    return makeStatus({device_, queue_, index_, stopped_, paused_, currentPosition(), loading_, errors_,
                       Loc::translate("Archivo original → %@ (lo decodifica el propio aparato)", {device_.name})});
}

void UPnPRenderer::shutdown() {
    reach_.reset();
    // An abandoned connection gave the device nothing to stop.
    if (!dropped_->load()) stop(true);
    poller_.reset();
    soon_.reset();
}

}  // namespace quavel
