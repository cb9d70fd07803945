/*
 * Publishes the player's state through MprisService and turns the service's commands into calls on
 * the player. Status changes pass a filter in statusPublished(), other player changes go straight
 * to update(), which sets the metadata and state and starts a cover load when the cover key
 * changes; the cover's URL is added later, when the image arrives. Commands publish nothing
 * themselves: their effect shows once the player signals a change. seen_ holds the last status
 * compared, artKey_ the cover wanted now.
 */
#include "Player/NowPlaying.h"

#include <cmath>

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtDebug>

#include "Library/ArtworkStore.h"
#include "Player/Player.h"
#include "Records/AlbumKey.h"
#include "Platform/MprisService.h"
#include "Platform/Text.h"

namespace quavel {

namespace {

constexpr double kMicro = 1e6;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString loopStatusOf(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::one: return QStringLiteral("Track");
        case RepeatMode::all: return QStringLiteral("Playlist");
        case RepeatMode::off: break;
    }
    return QStringLiteral("None");
}

// The tick's test for a change worth showing: another track or state, other
// output rates, or the position moved by more than playing on would.
bool worthShowing(const CoreStatus& s, const CoreStatus& prev) {
    return s.index != prev.index || s.trackID != prev.trackID || s.playing != prev.playing ||
           s.paused != prev.paused || s.awaitingDevice != prev.awaitingDevice || s.output.deviceRate != prev.output.deviceRate ||
           s.output.streamRate != prev.output.streamRate || s.output.exclusive != prev.output.exclusive ||
           std::abs(s.position - prev.position) > Player::kJumpSeconds;
}

}  // namespace

NowPlaying::NowPlaying(Player& player, ArtworkStore* artwork, QObject* parent)
    : QObject(parent),
      player_(player),
      artwork_(artwork ? *artwork : ArtworkStore::shared()),
      service_(std::make_unique<MprisService>(*this)) {
    connect(&player_.live(), &PlaybackState::statusChanged, this, &NowPlaying::statusPublished);
    // Repeat, shuffle and the queue are published members of the player.
    connect(&player_, &Player::changed, this, [this] { update(player_.liveStatus()); });
    update(player_.liveStatus());
}

NowPlaying::~NowPlaying() = default;

bool NowPlaying::start(const QDBusConnection& bus, QString* error) { return service_->start(bus, error); }

void NowPlaying::startOnSessionBus() {
    QString error;
    if (!start(MprisService::sessionBus(), &error))
        qWarning("Media controls (MPRIS) not available: %s", qPrintable(error));
}

// setPosition() compares a client's id with this text, so both directions depend on the one
// format. An id of -1 ends in 18446744073709551615.
QString NowPlaying::trackPath(const Track& track) {
    // Object path elements take digits only; a negative id reads as its unsigned value.
    return QStringLiteral("/org/quavel/Quavel/track/%1").arg(static_cast<quint64>(track.id));
}

// The separator keeps "AB" with "C" apart from "A" with "BC". It also means a key is never empty,
// so an empty artKey_ matches no track.
std::string NowPlaying::coverKey(const Track& track) {
    return Text::lower(track.effectiveAlbumArtist() + "\x1f" + track.displayAlbum());
}

void NowPlaying::statusPublished() {
    const CoreStatus& s = player_.liveStatus();
    if (seen_ && !worthShowing(s, *seen_)) {
        // Kept even when nothing is shown, so that positions are compared from one status to the
        // next; against an older one, ordinary playing would in time count as a jump.
        seen_ = s;
        return;
    }
    // Worked out before update() overwrites seen_. Another track at another position is no jump:
    // its new metadata tells the change.
    const bool jumped = seen_ && s.index == seen_->index && s.trackID == seen_->trackID &&
                        std::abs(s.position - seen_->position) > Player::kJumpSeconds;
    update(s);
    if (jumped) service_->seeked(positionUs());
}

void NowPlaying::update(const CoreStatus& status) {
    seen_ = status;
    const auto& queue = player_.queue();
    service_->setLoopStatus(loopStatusOf(player_.repeatMode()));
    service_->setShuffle(player_.shuffle());
    if (!status.index || *status.index < 0 || size_t(*status.index) >= queue.size()) {
        service_->setMetadata({});
        service_->setPlaybackStatus(QStringLiteral("Stopped"));
        // Clearing the key also makes a cover still loading for the last track be dropped when it
        // arrives.
        artKey_.clear();
        artUrl_.clear();
        return;
    }
    const Track& track = queue[size_t(*status.index)];
    // The engine's duration wins once it is above zero, else the record's is used; 215.5 s is
    // published as 215500000 µs.
    const double duration = status.duration > 0 ? status.duration : track.duration;
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath(track))));
    m.insert(QStringLiteral("xesam:title"), qs(track.displayTitle()));
    m.insert(QStringLiteral("xesam:artist"), QStringList{qs(track.displayArtist())});
    m.insert(QStringLiteral("xesam:album"), qs(track.displayAlbum()));
    m.insert(QStringLiteral("xesam:albumArtist"), QStringList{qs(track.effectiveAlbumArtist())});
    m.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(std::max(duration, 0.0) * kMicro)));
    if (!track.genre.empty()) m.insert(QStringLiteral("xesam:genre"), QStringList{qs(track.genre)});
    if (track.trackNo > 0) m.insert(QStringLiteral("xesam:trackNumber"), int(track.trackNo));
    if (track.discNo > 0) m.insert(QStringLiteral("xesam:discNumber"), int(track.discNo));
    const std::string key = coverKey(track);
    if (key == artKey_ && !artUrl_.isEmpty()) m.insert(QStringLiteral("mpris:artUrl"), artUrl_);
    service_->setMetadata(m);

    // An output waited for plays by itself once it takes audio, as the player says.
    if (status.playing || (status.awaitingDevice && !status.paused))
        service_->setPlaybackStatus(status.paused ? QStringLiteral("Paused") : QStringLiteral("Playing"));
    else
        service_->setPlaybackStatus(player_.resumePoint() ? QStringLiteral("Paused") : QStringLiteral("Stopped"));

    // Comes after setMetadata(), because the loaded cover is added to the metadata published by
    // then. A cover that failed to load is not asked for again while the key stays the same.
    if (key != artKey_) loadCover(track);
}

void NowPlaying::loadCover(const Track& track) {
    artKey_ = coverKey(track);
    artUrl_.clear();
    const std::string key = artKey_;
    const std::string file = artwork_.diskPath(ArtworkStore::cacheKey(albumKey(track), kCoverSize));
    artwork_.imageAsync(track, kCoverSize, this, [this, key, file](std::optional<QImage> image) {
        // A cover for an album no longer shown is dropped; without one nothing changes.
        if (!image || key != artKey_) return;
        // Clients read the cover from the store's file; one that could not be written is not offered.
        if (!QFileInfo::exists(qs(file))) return;
        artUrl_ = QUrl::fromLocalFile(qs(file)).toString();
        // Read back from the service, as another track of the same album may have started
        // meanwhile; a map kept from the time of the request would bring back the old title.
        QVariantMap m = service_->metadata();
        if (m.isEmpty()) return;
        m.insert(QStringLiteral("mpris:artUrl"), artUrl_);
        service_->setMetadata(m);
    });
}

qint64 NowPlaying::positionUs() const {
    return qint64(std::llround(std::max(player_.liveStatus().position, 0.0) * kMicro));
}

void NowPlaying::play() { player_.resume(); }
void NowPlaying::pause() { player_.pause(); }
void NowPlaying::playPause() { player_.togglePlay(); }
void NowPlaying::stop() { player_.stop(); }
void NowPlaying::next() { player_.next(); }
void NowPlaying::previous() { player_.previous(); }

void NowPlaying::seekTo(double seconds) {
    if (!std::isfinite(seconds)) return;
    player_.seek(seconds);
}

// Moves relative to the present position. At 100 s of 240, an offset of 150000000 µs aims at 250
// and skips to the next track, while -120000000 aims at -20 and seeks to 0. With no length known
// there is no upper limit here.
void NowPlaying::seek(qint64 offsetUs) {
    const CoreStatus& s = player_.liveStatus();
    const auto current = player_.currentTrack();
    if (!current) return;
    const double length = s.duration > 0 ? s.duration : current->duration;
    const double target = s.position + double(offsetUs) / kMicro;
    // Past the end the next track plays; before the start the track starts over.
    if (length > 0 && target > length) {
        player_.next();
        return;
    }
    seekTo(std::max(target, 0.0));
}

void NowPlaying::setPosition(const QString& trackId, qint64 positionUs) {
    const CoreStatus& s = player_.liveStatus();
    const auto& queue = player_.queue();
    if (!s.index || *s.index < 0 || size_t(*s.index) >= queue.size()) return;
    const Track& track = queue[size_t(*s.index)];
    // A position meant for another track (the client saw an older one) is refused.
    if (trackId != trackPath(track)) return;
    const double length = s.duration > 0 ? s.duration : track.duration;
    const double seconds = double(positionUs) / kMicro;
    // Unlike in seek(), a target outside the track is ignored, not clamped: 200 s in a track of
    // 180 changes nothing, while 180 itself is accepted.
    if (seconds < 0 || (length > 0 && seconds > length)) return;
    seekTo(seconds);
}

// The reverse of loopStatusOf(); a text other than Track and Playlist turns repeat off.
void NowPlaying::setLoopStatus(const QString& status) {
    if (status == QLatin1String("Track"))
        player_.setRepeatMode(RepeatMode::one);
    else if (status == QLatin1String("Playlist"))
        player_.setRepeatMode(RepeatMode::all);
    else
        player_.setRepeatMode(RepeatMode::off);
}

void NowPlaying::setShuffle(bool on) {
    // Toggles only on a difference: a client setting the value already in force must not flip it.
    if (on != player_.shuffle()) player_.toggleShuffle();
}

void NowPlaying::raise() {
    if (raise_) raise_();
}

}  // namespace quavel
