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
constexpr double kEndAfterStart = 3;     // a STOPPED this soon after a start is the start itself
constexpr double kEndWithoutPlay = 5;    // a device never seen playing counts as ended after this
constexpr double kHandOverPoll = 0.15;   // the polls of a start that ends paused
constexpr double kHandOverLimit = 15;    // a device that never gets there is left as it is after this
constexpr double kNamedEarly = 5;        // a next track named this long without a new clock is taken anyway
constexpr double kLeftStart = 1;         // a reported position this far past the start has left it
constexpr uint64_t kFetchedLittle = 65536;  // bytes of a file below which a device has not really fetched it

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
      startedAt_(-std::numeric_limits<double>::infinity()) {
    positionAt_ = now();
}

UPnPRenderer::~UPnPRenderer() = default;

double UPnPRenderer::now() const { return clock_.monotonic(); }

void UPnPRenderer::send(const std::string& action, UPnPSoap::Arguments arguments, UPnPControl::Reply done) {
    control_->send(avURL_, "AVTransport", action, std::move(arguments),
                   done ? std::move(done) : [](const UPnPSoap::Reply&) {});
}

void UPnPRenderer::connect(std::function<void(bool connected)> done) {
    if (!rcURL_) return done(true);
    control_->send(*rcURL_, "RenderingControl", "GetVolume", {{"InstanceID", "0"}, {"Channel", "Master"}},
                   [weak = weak(), done = std::move(done)](const UPnPSoap::Reply& reply) {
                       auto self = weak.lock();
                       if (!self) return done(false);
                       // A device that answers at all (a fault included) can be played to.
                       if (reply.status == 0) {
                           self->errors_.report(Loc::translate("No se pudo conectar con %@: %@",
                                                               {self->device_.name, *reply.error}));
                           return done(false);
                       }
                       const std::string level = value(reply.values, "CurrentVolume");
                       double volume = 0;
                       const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), volume);
                       if (!reply.error && !level.empty() && ec == std::errc() && end == level.data() + level.size() &&
                           std::isfinite(volume))
                           self->initialVolume_ = std::clamp(volume / 100, 0.0, 1.0);
                       done(true);
                   });
}

void UPnPRenderer::setQueue(const std::vector<Track>& queue) {
    std::optional<int64_t> current;
    if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size()) current = queue_[size_t(*index_)].id;
    queue_ = queue;
    ++queueVersion_;
    tokens_.clear();
    nextIndexSet_.reset();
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
        position_ = std::max(seek->seconds, 0.0);
        positionAt_ = now();
        reportedAt_ = position_;
        startFrom_ = position_;
        ++seeks_;
        pendingSeek_.reset();  // the newer position wins over a start position not yet applied
        send("Seek", {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", UPnPSoap::seekTarget(position_)}});
    } else if (const auto* pause = command.as<CoreCommand::Pause>()) {
        // While a track is still being handed over the device has nothing to
        // pause or resume yet: the start itself does what was asked last.
        if (pause->paused) {
            position_ = currentPosition();
            paused_ = true;
            positionAt_ = now();
            if (!loading_) send("Pause", {{"InstanceID", "0"}});
        } else {
            paused_ = false;
            positionAt_ = now();
            if (!loading_) send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
        }
    } else if (command.as<CoreCommand::Stop>()) {
        stopped_ = true;
        paused_ = false;
        index_.reset();
        pendingSeek_.reset();
        handOverAwaits_.reset();
        namedNext_.reset();
        loading_.reset();
        ++generation_;
        send("Stop", {{"InstanceID", "0"}});
    }
}

void UPnPRenderer::start(int index, double at) {
    if (index < 0 || size_t(index) >= queue_.size()) return;
    const uint64_t g = ++generation_;
    const Track track = queue_[size_t(index)];
    at = std::isfinite(at) ? std::max(at, 0.0) : 0.0;
    index_ = index;
    stopped_ = false;
    paused_ = false;
    position_ = at;
    positionAt_ = now();
    startedAt_ = now();
    nextIndexSet_.reset();
    pendingSeek_.reset();
    handOverAwaits_.reset();
    reportedAt_.reset();
    namedNext_.reset();
    trackBegins(at, std::nullopt);
    // What the device said of the track before is no news of this one: the
    // position runs on only once it reports playing this one.
    state_ = "TRANSITIONING";
    loading_ = Loc::translate("Enviando «%@» a %@…", {track.displayTitle(), device_.name});
    const uint64_t version = queueVersion_;
    control_->mediaURL(track, device_.host, [weak = weak(), track, index, g, at, version](std::optional<std::string> url) {
        auto self = weak.lock();
        if (!self) return;
        if (url && version == self->queueVersion_) self->remember(*url, index);
        self->sendTrack(track, index, g, at, url);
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

void UPnPRenderer::trackBegins(double from, const std::optional<std::string>& token) {
    currentToken_ = token;
    startFrom_ = from;
    leftStart_ = false;
    playingSince_.reset();
}

bool UPnPRenderer::fetchedLittle() const {
    if (!currentToken_) return false;
    const auto before = servedBefore_.find(*currentToken_);
    const std::optional<uint64_t> served = control_->served(*currentToken_);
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
    errors_.report(Loc::translate("%@ no pudo reproducir la pista.", {device_.name}));
    send("Stop", {{"InstanceID", "0"}});
    if (size_t(*index_ + 1) < queue_.size()) return start(*index_ + 1, 0);
    stopped_ = true;  // the queue has run out
}

void UPnPRenderer::sendTrack(const Track& track, int index, uint64_t g, double at,
                             const std::optional<std::string>& url) {
    if (!url) {
        if (generation_ != g) return;
        loading_.reset();
        errors_.report(Loc::translate("No se pudo preparar «%@» para %@.", {track.displayTitle(), device_.name}));
        return;
    }
    if (generation_ != g) return;  // a newer start or a stop came first: the device need not hear of this one
    currentToken_ = handOut(*url);
    send("SetAVTransportURI",
         {{"InstanceID", "0"}, {"CurrentURI", *url}, {"CurrentURIMetaData", UPnPSoap::didl(track, *url)}},
         [weak = weak(), index, g, at](const UPnPSoap::Reply& reply) {
             auto self = weak.lock();
             if (!self) return;
             if (reply.error) return self->trackRefused(g, *reply.error);
             if (self->generation_ != g) return;
             self->send("Play", {{"InstanceID", "0"}, {"Speed", "1"}}, [weak = self->weak(), index, g, at](const UPnPSoap::Reply& played) {
                 auto renderer = weak.lock();
                 if (!renderer) return;
                 if (played.error) return renderer->trackRefused(g, *played.error);
                 if (renderer->generation_ != g) return;
                 if (renderer->paused_) {
                     // Paused once it plays, then taken to the start position.
                     if (at > 0) renderer->pendingSeek_ = at;
                     renderer->handOverAwaits_ = "PLAYING";
                     renderer->pollSoon();
                     return;
                 }
                 // The start position is applied once the device plays.
                 if (at > 1) renderer->pendingSeek_ = at;
                 renderer->loading_.reset();
                 renderer->announceNext(index);
             });
         });
}

// One step of a start that ends paused, once a poll read the device's state.
void UPnPRenderer::handOverStep(const std::string& state) {
    if (state != *handOverAwaits_) {
        if (now() - startedAt_ > kHandOverLimit) return handedOver();
        return pollSoon();
    }
    if (state == "PLAYING") {
        if (!paused_) return handedOver();  // resumed meanwhile: it plays on, and is sought as any start
        handOverAwaits_ = "PAUSED_PLAYBACK";
        send("Pause", {{"InstanceID", "0"}}, [weak = weak(), g = generation_](const UPnPSoap::Reply& reply) {
            auto self = weak.lock();
            if (!self || self->generation_ != g || !self->handOverAwaits_) return;
            if (reply.error) self->handOverAwaits_ = "PLAYING";  // refused: again at the next report of playing
            self->pollSoon();
        });
        return;
    }
    // Paused: now to the start position, and on again when the player resumed meanwhile.
    if (pendingSeek_) {
        const double target = *std::exchange(pendingSeek_, std::nullopt);
        send("Seek", {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", UPnPSoap::seekTarget(target)}});
        ++seeks_;
        position_ = target;
        positionAt_ = now();
        reportedAt_ = target;
    }
    if (!paused_) send("Play", {{"InstanceID", "0"}, {"Speed", "1"}});
    handedOver();
}

void UPnPRenderer::handedOver() {
    handOverAwaits_.reset();
    loading_.reset();
    if (index_) announceNext(*index_);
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
    errors_.report(Loc::translate("%@ no acepta la pista: %@", {device_.name, reason}));
}

void UPnPRenderer::announceNext(int index) {
    const int next = index + 1;
    if (next < 0 || size_t(next) >= queue_.size() || nextIndexSet_ == next) return;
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
                       if (renderer->generation_ == g && renderer->queueVersion_ == version) renderer->nextIndexSet_ = next;
                   });
    });
}

void UPnPRenderer::setVolume(double volume) {
    if (!rcURL_) return;
    const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    const long level = std::lround(std::sqrt(v) * 100);
    control_->send(*rcURL_, "RenderingControl", "SetVolume",
                   {{"InstanceID", "0"}, {"Channel", "Master"}, {"DesiredVolume", std::to_string(level)}},
                   [](const UPnPSoap::Reply&) {});
}

double UPnPRenderer::currentPosition() const {
    if (pendingSeek_) return *pendingSeek_;
    if (!stopped_ && !paused_ && state_ == "PLAYING") return position_ + std::max(0.0, now() - positionAt_);
    return position_;
}

void UPnPRenderer::poll() {
    if (stopped_ || !index_ || polling_) return;  // one poll at a time: a slow device gets no pile of them
    polling_ = true;
    const uint64_t g = generation_;
    const uint64_t seeks = seeks_;
    send("GetTransportInfo", {{"InstanceID", "0"}}, [weak = weak(), g, seeks](const UPnPSoap::Reply& transport) {
        auto self = weak.lock();
        if (!self) return;
        if (transport.error) {
            self->polling_ = false;
            return;
        }
        self->send("GetPositionInfo", {{"InstanceID", "0"}}, [weak, g, seeks, transport](const UPnPSoap::Reply& position) {
            auto renderer = weak.lock();
            if (!renderer) return;
            renderer->polling_ = false;
            if (position.error || renderer->generation_ != g) return;
            auto values = position.values;
            // Asked before a Seek went out: the position is that of before.
            if (seeks != renderer->seeks_) values.erase("RelTime");
            renderer->applyPoll(transport.values, values);
        });
    });
}

void UPnPRenderer::applyPoll(const std::map<std::string, std::string>& transport,
                             const std::map<std::string, std::string>& position) {
    const std::string reported = value(transport, "CurrentTransportState");
    const std::string state = reported.empty() ? state_ : reported;

    const std::optional<double> seconds = UPnPSoap::seconds(value(position, "RelTime"));
    const std::optional<std::string> named = tokenOf(value(position, "TrackURI"));
    // A device that went on by itself to the announced track. Some name it
    // as soon as they have it lined up, while their clock still runs for the
    // track before (gmediarender about a second and a half early): it plays
    // once the clock starts again.
    if (const auto& token = named) {
        const auto it = tokens_.find(*token);
        if (it != tokens_.end() && (!index_ || *index_ != it->second)) {
            if (!namedNext_ || namedNext_->first != it->second) namedNext_ = {it->second, now()};
            const bool restarted = !seconds || !reportedAt_ || *seconds < *reportedAt_;
            if (restarted || (state == "PLAYING" && now() - namedNext_->second > kNamedEarly)) {
                index_ = it->second;
                startedAt_ = now();
                nextIndexSet_.reset();
                pendingSeek_.reset();
                namedNext_.reset();
                trackBegins(0, *token);
                announceNext(it->second);
            }
        }
    }
    if (seconds) {
        position_ = *seconds;
        positionAt_ = now();
        reportedAt_ = *seconds;
    }
    const bool wasPlaying = state_ == "PLAYING";
    state_ = state;
    // What the device reports of another of our files (the track before,
    // while it has not taken this one yet) tells nothing of this one.
    const bool ofCurrent = !named || named == currentToken_;
    if (ofCurrent && seconds && *seconds > startFrom_ + kLeftStart) leftStart_ = true;
    if (ofCurrent && state == "PLAYING" && !playingSince_) playingSince_ = now();

    if (handOverAwaits_) {
        handOverStep(state);
        if (handOverAwaits_) return;
    }

    if (state == "PLAYING" && pendingSeek_) {
        const double target = *std::exchange(pendingSeek_, std::nullopt);
        if (std::abs(position_ - target) > kSeekTolerance) {
            send("Seek", {{"InstanceID", "0"}, {"Unit", "REL_TIME"}, {"Target", UPnPSoap::seekTarget(target)}});
            ++seeks_;
            position_ = target;
            positionAt_ = now();
        }
    }

    const double sinceStart = now() - startedAt_;
    // A track the device never played: playing at its start for long with
    // almost nothing fetched (or an error of the device's own), or given up
    // on with an error or with almost nothing fetched.
    const bool deviceError = value(transport, "CurrentTransportStatus") == "ERROR_OCCURRED";
    const bool ended = state == "STOPPED" && (wasPlaying || sinceStart > kEndWithoutPlay) && !paused_ && !loading_ &&
                       index_ && sinceStart > kEndAfterStart;
    if (index_ && !paused_ && !loading_ && !leftStart_ && ofCurrent) {
        const bool stuck = state == "PLAYING" && seconds && playingSince_ && now() - *playingSince_ >= cannotPlayAfter_;
        const bool gaveUp = deviceError && (state == "STOPPED" || state == "NO_MEDIA_PRESENT") &&
                            sinceStart > kEndAfterStart;
        if ((stuck && (deviceError || fetchedLittle())) || gaveUp || (ended && fetchedLittle())) return trackFailed();
    }
    if (ended) {
        if (size_t(*index_ + 1) < queue_.size())
            start(*index_ + 1, 0);
        else
            stopped_ = true;  // the queue has run out
    }
}

CoreStatus UPnPRenderer::status() const {
    return makeStatus({device_, queue_, index_, stopped_, paused_, currentPosition(), loading_, errors_,
                       Loc::translate("Archivo original → %@ (lo decodifica el propio aparato)", {device_.name})});
}

void UPnPRenderer::shutdown() {
    handle(CoreCommand::stop());
    poller_.reset();
}

}  // namespace quavel
