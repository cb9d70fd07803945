#pragma once
// The player on the desktop's media controls: what plays (title, artist,
// album, cover, length, position, state, repeat and shuffle) is published
// over MPRIS, and the remote commands drive the player's own transport.
// Updated when the status changes the way the tick defines it (track, state,
// output rates, or a jump of the position, which is also announced as Seeked)
// and when the player's published members change. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "Records/EngineTypes.h"
#include "Platform/MprisHandler.h"

class QDBusConnection;

namespace quavel {

class ArtworkStore;
class MprisService;
class Player;
struct Track;

class NowPlaying : public QObject, public MprisHandler {
    Q_OBJECT
public:
    static constexpr double kCoverSize = 600;

    // artwork: the cover store; null for the process's store.
    explicit NowPlaying(Player& player, ArtworkStore* artwork = nullptr, QObject* parent = nullptr);
    ~NowPlaying() override;

    // Publishes on `bus`. False (and the program runs on unpublished) when
    // the bus is missing or the name taken; the reason goes to `error`.
    bool start(const QDBusConnection& bus, QString* error = nullptr);
    // Publishes on the user's session bus and reports a failure to the log.
    void startOnSessionBus();

    MprisService& service() { return *service_; }

    // The MPRIS track id of a queue entry.
    static QString trackPath(const Track& track);
    // The cover key: effective album artist, U+001F, display album, lower-cased.
    static std::string coverKey(const Track& track);

    // MprisHandler.
    qint64 positionUs() const override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seek(qint64 offsetUs) override;
    void setPosition(const QString& trackId, qint64 positionUs) override;
    void setLoopStatus(const QString& status) override;
    void setShuffle(bool on) override;
    bool canRaise() const override { return bool(raise_); }
    void raise() override;

    // What Raise does: shows the program's main window. Until it is set, the
    // player cannot be raised.
    void setRaise(std::function<void()> raise) { raise_ = std::move(raise); }

private:
    void statusPublished();
    void update(const CoreStatus& status);
    void loadCover(const Track& track);
    void seekTo(double seconds);

    Player& player_;
    ArtworkStore& artwork_;
    std::unique_ptr<MprisService> service_;
    std::optional<CoreStatus> seen_;   // the status of the last update
    std::string artKey_;               // cover key shown or being loaded
    QString artUrl_;                   // file URL of that cover, once loaded
    std::function<void()> raise_;
};

}  // namespace quavel
