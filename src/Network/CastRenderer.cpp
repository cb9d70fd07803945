/*
 * Turns the player's commands into JSON messages for a Cast device and keeps a local copy of the
 * playback state for status(). play() picks a track and launches the media receiver if no
 * transport is known; otherwise it asks mediaURL_ for a URL, and load() sends it. Replies come
 * back through handleMessage(), which fills in transportID_ and sessionID_, the two ids a media
 * request needs. Requests that come too early wait in pendingPlay_ until there is a transport, or
 * in pendingMedia_ until there is a session.
 */
#include "Network/CastRenderer.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "Network/CastPins.h"
#include "Network/MediaServer.h"
#include "Network/UPnPControl.h"
#include "Platform/Clock.h"
#include "Records/Loc.h"
#include "Network/PathExtension.h"

namespace quavel {

using namespace CastMessage;

std::shared_ptr<CastRenderer> CastRenderer::make(const NetworkDevice& device) { return make(device, Options{}); }

std::shared_ptr<CastRenderer> CastRenderer::make(const NetworkDevice& device, Options options) {
    // Ports 1 to 65535 pass; anything else gives nullptr, so callers must test the result.
    if (!device.isCast() || device.port <= 0 || device.port > 65535) return nullptr;
    return std::shared_ptr<CastRenderer>(new CastRenderer(device, std::move(options)));
}

// loadedAt_ at minus infinity means that no LOAD was sent yet: media() tests for it, and
// mediaStatus() then finds every IDLE outside its window.
CastRenderer::CastRenderer(const NetworkDevice& device, Options options)
    : device_(device), clock_(options.clock ? *options.clock : Clock::system()),
      mediaURL_(std::move(options.mediaURL)), runTimer_(options.runTimer),
      loadedAt_(-std::numeric_limits<double>::infinity()) {
    positionAt_ = now();
    if (!mediaURL_) {
        // The same resolution as a UPnP renderer's: a remote library's track is copied here first.
        mediaURL_ = [](const Track& track, const std::string& peer, URLReply done) {
            UPnPControl::network()->mediaURL(track, peer, std::move(done));
        };
    }
    auto connection = options.connection ? std::move(options.connection) : CastConnection::tls(CastPins::shared());
    CastChannel::Handlers handlers;
    // weak() stays empty until make() has put the object into its shared_ptr, so these handlers
    // capture this instead. The channel they are moved into is a member of the renderer.
    handlers.message = [this](const Message& m) { handleMessage(m); };
    handlers.failed = [this](const std::string& reason) {
        report(Loc::translate("No se pudo conectar con %@: %@", {device_.name, reason}));
    };
    handlers.lost = [this] {
        // Tested before stopped_ is set below: a connection lost while nothing plays raises no
        // error.
        if (!stopped_) report(Loc::translate("Se ha perdido la conexión con %@.", {device_.name}));
        stopped_ = true;
    };
    channel_ = std::make_unique<CastChannel>(device_, std::move(connection), std::move(handlers), options.timing);
}

CastRenderer::~CastRenderer() = default;

double CastRenderer::now() const { return clock_.monotonic(); }

bool CastRenderer::castable(const Track& track) {
    static const std::array<const char*, 9> kExtensions = {"flac", "m4a", "mp3", "wav", "wave", "aac", "mp4", "ogg", "oga"};
    if (track.isDSD) return false;
    const std::string ext = lowerExtension(track.path);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](const char* e) { return ext == e; });
}

void CastRenderer::connect(std::function<void(bool connected)> done) {
    channel_->connect([weak = weak(), done = std::move(done)](bool ok) {
        auto self = weak.lock();
        // The timer exists only after a successful connection. Its callback holds a weak pointer,
        // so it does not keep the renderer alive.
        if (self && ok && self->runTimer_) {
            self->heartbeat_ = std::make_unique<QTimer>();
            self->heartbeat_->setTimerType(Qt::PreciseTimer);
            self->heartbeat_->setInterval(int(kHeartbeatInterval * 1000));
            QObject::connect(self->heartbeat_.get(), &QTimer::timeout, [weak] {
                if (auto renderer = weak.lock()) renderer->heartbeat();
            });
            self->heartbeat_->start();
        }
        if (done) done(ok && self);
    });
}

void CastRenderer::heartbeat() {
    channel_->send(kHeartbeat, kReceiver, Json{{"type", "PING"}});
    if (transportID_ && !stopped_)
        channel_->send(kMedia, *transportID_, Json{{"type", "GET_STATUS"}, {"requestId", channel_->nextRequestID()}});
}

void CastRenderer::report(std::string text) {
    errors_.report(std::move(text));
    loading_.reset();
}

void CastRenderer::setQueue(const std::vector<Track>& queue) {
    std::optional<int64_t> current;
    // The playing track's id is read from the old queue before it is replaced, so index_ can
    // follow it: id 7 moving from place 2 to place 0 changes index_ from 2 to 0.
    if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size()) current = queue_[size_t(*index_)].id;
    queue_ = queue;
    if (!current) return;
    const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Track& t) { return t.id == *current; });
    if (it != queue_.end()) {
        index_ = int(it - queue_.begin());
        return;
    }
    // The track the device plays has left the queue: stop it there too, so
    // the device never plays on while the player shows stopped.
    index_.reset();
    if (!stopped_) handle(CoreCommand::stop());
}

void CastRenderer::handle(const CoreCommand& command) {
    if (const auto* p = command.as<CoreCommand::Play>()) {
        play(p->index, p->at);
    } else if (const auto* seek = command.as<CoreCommand::Seek>()) {
        // NaN and infinities become 0, and so do negative times.
        const double t = std::isfinite(seek->seconds) ? std::max(seek->seconds, 0.0) : 0.0;
        position_ = t;
        positionAt_ = now();
        media(Json{{"type", "SEEK"}, {"currentTime", t}});
    } else if (const auto* pause = command.as<CoreCommand::Pause>()) {
        if (pause->paused) {
            // Read before paused_ is set, because currentPosition() stops counting once paused.
            // With position_ 40 taken 3 s ago this stores 43; after the flag it would store 40.
            position_ = currentPosition();
            paused_ = true;
            positionAt_ = now();
            media(Json{{"type", "PAUSE"}});
        } else {
            paused_ = false;
            positionAt_ = now();
            media(Json{{"type", "PLAY"}});
        }
    } else if (command.as<CoreCommand::Stop>()) {
        // The new generation drops a URL still being made, and clearing pendingPlay_ keeps a
        // launch under way from starting the track. If a LOAD still has no session, media() keeps
        // this STOP in place of whatever waited there.
        stopped_ = true;
        paused_ = false;
        index_.reset();
        pendingPlay_.reset();
        loading_.reset();
        ++generation_;
        media(Json{{"type", "STOP"}});
    }
}

void CastRenderer::play(int first, double at, bool paused) {
    // An index outside the queue is ignored and leaves the current playback as it is.
    if (first < 0 || size_t(first) >= queue_.size()) return;
    size_t i = size_t(first);
    while (i < queue_.size() && !castable(queue_[i])) ++i;
    if (i == queue_.size()) {
        stopped_ = true;
        return;
    }
    at = std::isfinite(at) ? std::max(at, 0.0) : 0.0;
    const uint64_t g = ++generation_;
    if (!channel_->open()) {
        // Nothing can reach the device: say so rather than show a play that never starts.
        index_ = int(i);
        stopped_ = true;
        report(Loc::translate("No hay conexión con %@.", {device_.name}));
        return;
    }
    index_ = int(i);
    stopped_ = false;
    paused_ = paused;
    position_ = at;
    positionAt_ = now();
    // A seek or pause still waiting was meant for the previous track and must not reach this one.
    pendingMedia_.reset();
    if (!transportID_) {
        // receiverStatus() calls play() again with these values once the receiver reports its
        // transport.
        pendingPlay_ = {int(i), at};
        loading_ = Loc::translate("Abriendo el reproductor en %@…", {device_.name});
        channel_->send(kReceiverNS, kReceiver,
                       Json{{"type", "LAUNCH"}, {"appId", kMediaReceiver}, {"requestId", channel_->nextRequestID()}});
        return;
    }
    // Copied, as the queue may be replaced before the URL arrives.
    const Track track = queue_[i];
    loading_ = Loc::translate("Enviando «%@» a %@…", {track.displayTitle(), device_.name});
    mediaURL_(track, device_.host, [weak = weak(), track, transport = *transportID_, g, at](std::optional<std::string> url) {
        if (auto self = weak.lock()) self->load(track, transport, g, at, url);
    });
}

void CastRenderer::load(const Track& track, const std::string& transport, uint64_t g, double at,
                        const std::optional<std::string>& url) {
    if (generation_ != g) return;  // a newer play or a stop came first
    if (!url) {
        report(Loc::translate("No se pudo preparar «%@».", {track.displayTitle()}));
        return;
    }
    Json metadata{{"metadataType", 3},
                  {"title", track.displayTitle()},
                  {"artist", track.displayArtist()},
                  {"albumName", track.displayAlbum()}};
    if (track.trackNo > 0) metadata["trackNumber"] = track.trackNo;
    // The type follows the URL's extension, not the track's path, since the URL is what the device
    // fetches.
    const Json mediaObject{{"contentId", *url},
                           {"contentType", MediaServer::mime(lowerExtension(*url))},
                           {"streamType", "BUFFERED"},
                           {"duration", track.duration},
                           {"metadata", std::move(metadata)}};
    // Starts the kIdleWindow in which mediaStatus() ignores IDLE, and lets media() hold requests
    // until the session is known.
    loadedAt_ = now();
    sessionID_.reset();  // the device names the new track's session in its next status
    channel_->send(kMedia, transport,
                   Json{{"type", "LOAD"},
                        {"requestId", channel_->nextRequestID()},
                        // A pause asked for before the track reached the device: it loads paused there.
                        {"autoplay", !paused_},
                        {"currentTime", at},
                        {"media", mediaObject}});
}

// Adds the session and request ids, so callers pass only the command. Without a transport the
// request is dropped; a pause given during the launch still counts through paused_, which load()
// reads for autoplay.
void CastRenderer::media(Json payload) {
    if (!transportID_) return;
    if (!sessionID_) {
        // The LOAD has no session yet: the last such request waits for it.
        if (loadedAt_ > -std::numeric_limits<double>::infinity()) pendingMedia_ = std::move(payload);
        return;
    }
    payload["mediaSessionId"] = *sessionID_;
    payload["requestId"] = channel_->nextRequestID();
    channel_->send(kMedia, *transportID_, payload);
}

void CastRenderer::setVolume(double volume) {
    // Clamped to 0 to 1, with 0 for NaN and infinities. The level sent is the square root, so 0.25
    // goes out as 0.5 while 0 and 1 stay the same.
    const double v = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    channel_->send(kReceiverNS, kReceiver,
                   Json{{"type", "SET_VOLUME"}, {"volume", {{"level", std::sqrt(v)}}}, {"requestId", channel_->nextRequestID()}});
}

// Between status messages the position is counted on from the last known one: 30 taken 2 s ago
// gives 32 while PLAYING, but still 30 while BUFFERING.
double CastRenderer::currentPosition() const {
    if (!stopped_ && !paused_ && playerState_ == "PLAYING") return position_ + std::max(0.0, now() - positionAt_);
    return position_;
}

CoreStatus CastRenderer::status() const {
    return makeStatus({device_, queue_, index_, stopped_, paused_, currentPosition(), loading_, errors_,
                       Loc::translate("Archivo original → %@ (Chromecast)", {device_.name}), 96000, 24});
}

void CastRenderer::shutdown() {
    // STOP and CLOSE need the open channel, so both go out before it is closed. The stop leaves
    // transportID_ set, which the CLOSE below needs.
    handle(CoreCommand::stop());
    if (transportID_) channel_->send(kConnection, *transportID_, Json{{"type", "CLOSE"}});
    heartbeat_.reset();
    channel_->close();
}

}  // namespace quavel
