// What a Cast renderer makes of the device's messages: the platform
// receiver's status (the media receiver's transport, the volume) and the
// media status (position, state, the end of a track).

#include <algorithm>
#include <cmath>

#include "Network/CastRenderer.h"
#include "Records/Loc.h"

namespace quavel {

using namespace CastMessage;

namespace {

// A missing key or a value of another type gives an empty string, so callers can compare without
// checking first.
std::string text(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing key gives a shared null, so calls can be nested: without "volume", the lookup of
// "level" also ends in null. Otherwise the reference points into `object` and lives no longer than
// it.
const Json& member(const Json& object, const char* key) {
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

}  // namespace

void CastRenderer::handleMessage(const Message& m) {
    const std::string type = text(m.payload, "type");
    if (m.ns == kHeartbeat) {
        if (type == "PING") channel_->send(kHeartbeat, m.source, Json{{"type", "PONG"}});
    } else if (m.ns == kReceiverNS && type == "RECEIVER_STATUS") {
        const Json& status = member(m.payload, "status");
        receiverStatus(status.is_object() ? status : Json::object());
    } else if (m.ns == kMedia && type == "MEDIA_STATUS") {
        mediaStatus(m.payload);
    } else if (m.ns == kMedia && (type == "LOAD_FAILED" || type == "LOAD_CANCELLED")) {
        report(Loc::translate("%@ no acepta este archivo.", {device_.name}));
    } else if (m.ns == kConnection && type == "CLOSE") {
        // A CLOSE from any other source is ignored. Forgetting the transport makes the next play()
        // launch the receiver again.
        if (transportID_ && m.source == *transportID_) {
            transportID_.reset();
            sessionID_.reset();
        }
    }
}

void CastRenderer::receiverStatus(const Json& status) {
    const Json& level = member(member(status, "volume"), "level");
    // Only the first level reported is kept; later ones do not change it.
    if (level.is_number() && !initialVolume_) initialVolume_ = std::clamp(level.get<double>(), 0.0, 1.0);

    const Json& apps = member(status, "applications");
    bool receiverListed = false;
    if (apps.is_array()) {
        for (const Json& app : apps) {
            if (!app.is_object() || text(app, "appId") != kMediaReceiver) continue;
            receiverListed = true;
            const Json& transport = member(app, "transportId");
            // Leaves with receiverListed set, so a receiver listed without a transport is not
            // taken for one that has gone.
            if (!transport.is_string()) break;
            const std::string id = transport.get<std::string>();
            // A repeated status with the same transport must not connect again or drop the
            // session.
            if (transportID_ == id) return;
            transportID_ = id;
            sessionID_.reset();
            // CONNECT goes out before the waiting play, whose LOAD uses this transport.
            channel_->send(kConnection, id, Json{{"type", "CONNECT"}});
            if (auto pending = std::exchange(pendingPlay_, std::nullopt)) play(pending->first, pending->second, paused_);
            return;
        }
    }
    // With no transport yet, a missing receiver may just be launching, so that is no error.
    if (!transportID_ || receiverListed) return;
    // The media receiver no longer runs: another app took the device, or it was closed.
    transportID_.reset();
    sessionID_.reset();
    if (stopped_) return;
    stopped_ = true;
    report(Loc::translate("%@ ha pasado a otra app.", {device_.name}));
}

void CastRenderer::mediaStatus(const Json& message) {
    const Json& list = member(message, "status");
    if (!list.is_array() || list.empty() || !list.front().is_object()) return;
    const Json& s = list.front();
    if (const Json& session = member(s, "mediaSessionId"); session.is_number_integer()) {
        // Set before the waiting request is sent, since media() would otherwise put it back to
        // wait.
        sessionID_ = session.get<int64_t>();
        // What the user asked for while the LOAD had no session yet.
        if (auto pending = std::exchange(pendingMedia_, std::nullopt)) media(std::move(*pending));
    }
    if (const Json& time = member(s, "currentTime"); time.is_number() && std::isfinite(time.get<double>())) {
        // Both values change together, because currentPosition() counts on from this pair.
        position_ = std::max(time.get<double>(), 0.0);
        positionAt_ = now();
    }
    if (const Json& state = member(s, "playerState"); state.is_string()) playerState_ = state.get<std::string>();

    if (playerState_ == "PLAYING" || playerState_ == "PAUSED") {
        loading_.reset();
    } else if (playerState_ == "BUFFERING") {
        if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size())
            loading_ = Loc::translate("Cargando «%@»…", {queue_[size_t(*index_)].displayTitle()});
    } else if (playerState_ == "IDLE") {
        const std::string reason = text(s, "idleReason");
        // An IDLE 1.5 s after a LOAD is ignored even with a reason, one after 3 s counts. Reasons
        // other than FINISHED and ERROR change nothing further.
        if (reason.empty() || now() - loadedAt_ <= kIdleWindow) return;
        if (reason == "FINISHED") {
            trackEnded();
        } else if (reason == "ERROR") {
            // Reported first, because trackEnded() changes index_ and the message would no longer
            // be about the failed track.
            report(cannotPlay(device_, queue_, index_));
            trackEnded();
        }
    }
}

void CastRenderer::trackEnded() {
    // Once stopped, a late FINISHED must not start the next track.
    if (!index_ || stopped_) return;
    // In a queue of three, index 1 goes on to 2, while index 2 gives 3 < 3, which is false, and
    // ends the playback.
    if (size_t(*index_ + 1) < queue_.size()) {
        play(*index_ + 1, 0);
        return;
    }
    // The queue has run out, also when its last track failed: the player
    // must see the end to offer repeat.
    stopped_ = true;
    index_.reset();
    loading_.reset();
}

}  // namespace quavel
