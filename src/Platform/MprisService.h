#pragma once
// The program on the session bus as an MPRIS 2 media player
// (org.mpris.MediaPlayer2.quavel): the object /org/mpris/MediaPlayer2 with the
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player interfaces. It
// holds the published values, announces their changes with
// PropertiesChanged, and hands every command to its handler. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace quavel {

class MprisHandler;
class MprisPlayerAdaptor;

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.quavel";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

    explicit MprisService(MprisHandler& handler, QObject* parent = nullptr);
    ~MprisService() override;

    // Exports the object and takes the bus name on `bus`. False, with the
    // reason in `error`, when the bus is not connected or the object or name
    // is taken; the service then keeps its values and answers no one.
    bool start(const QDBusConnection& bus, QString* error = nullptr);
    // The user's session bus, or a disconnected connection when there is none.
    static QDBusConnection sessionBus();

    MprisHandler& handler() { return handler_; }

    const QVariantMap& metadata() const { return metadata_; }
    const QString& playbackStatus() const { return playbackStatus_; }
    const QString& loopStatus() const { return loopStatus_; }
    bool shuffle() const { return shuffle_; }

    // Each setter announces a value that differs from the one held.
    void setMetadata(const QVariantMap& metadata);
    void setPlaybackStatus(const QString& status);  // "Playing", "Paused", "Stopped"
    void setLoopStatus(const QString& status);      // "None", "Track", "Playlist"
    void setShuffle(bool on);
    // The Seeked signal: the position moved other than by playing on.
    void seeked(qint64 positionUs);

private:
    void announce(const QString& property, const QVariant& value);

    MprisHandler& handler_;
    MprisPlayerAdaptor* player_;  // owned by this object, as Qt's adaptors are
    QDBusConnection bus_;
    bool started_ = false;
    QVariantMap metadata_;
    QString playbackStatus_ = QStringLiteral("Stopped");
    QString loopStatus_ = QStringLiteral("None");
    bool shuffle_ = false;
};

}  // namespace quavel
