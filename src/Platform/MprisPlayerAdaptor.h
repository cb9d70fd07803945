/*
 * Declares the object whose properties, public slots and signal QtDBus exposes as one bus
 * interface. Their names are what clients see, so renaming one changes the protocol. Properties
 * with a fixed answer share a getter: the three rates use rate() and the six Can flags use can().
 */
#pragma once
// org.mpris.MediaPlayer2.Player: the published values of the service and the
// transport commands, handed to the service's handler. Every command is
// available; there is no volume or rate control.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace quavel {

class MprisService;

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ can)
    Q_PROPERTY(bool CanGoPrevious READ can)
    Q_PROPERTY(bool CanPlay READ can)
    Q_PROPERTY(bool CanPause READ can)
    Q_PROPERTY(bool CanSeek READ can)
    Q_PROPERTY(bool CanControl READ can)
public:
    // service must not be null: the getters and slots go through it unchecked.
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    bool shuffle() const;
    void setShuffle(bool on);
    QVariantMap metadata() const;
    qlonglong position() const;
    // Equal minimum, maximum and current rates tell clients that the speed cannot be changed.
    double rate() const { return 1.0; }
    bool can() const { return true; }

public slots:
    // The capitals are part of the D-Bus method names.
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);

signals:
    // Emitted by MprisService::seeked; QtDBus relays it to the bus once the object is exported.
    void Seeked(qlonglong Position);

private:
    // Not owned: the service is this adaptor's parent and outlives it.
    MprisService* service_;
};

}  // namespace quavel
