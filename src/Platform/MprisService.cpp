/*
 * Publishes the player's state on a D-Bus connection. Two child adaptors answer the clients; start
 * exports them and takes the bus name. The setters store a value and then announce it, and
 * started_ decides whether anything is sent, so values set before start are kept silently and can
 * be read afterwards. Commands travel the other way, through the adaptors to the handler.
 */
#include "Platform/MprisService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include "Platform/MprisPlayerAdaptor.h"
#include "Platform/MprisRootAdaptor.h"
#include "Platform/SessionBus.h"

namespace quavel {

// The player adaptor receives this before the members after player_ exist, so its constructor may
// store the pointer but not read the service's values.
MprisService::MprisService(MprisHandler& handler, QObject* parent)
    : QObject(parent),
      handler_(handler),
      player_(new MprisPlayerAdaptor(this)),
      bus_(QStringLiteral("quavel-mpris-none")) {
    // No pointer is kept, because the parent deletes it and nothing here calls it.
    new MprisRootAdaptor(this);
}

// Gives back only what a successful start took.
MprisService::~MprisService() {
    if (started_) {
        bus_.unregisterService(QString::fromLatin1(kServiceName));
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

// A QDBusConnection built from a name alone opens nothing, so without an address start sees an
// unconnected bus and reports it.
QDBusConnection MprisService::sessionBus() {
    const std::string address = SessionBus::address();
    if (address.empty()) return QDBusConnection(QStringLiteral("quavel-mpris-none"));
    return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("quavel-mpris"));
}

bool MprisService::start(const QDBusConnection& bus, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // A repeated call succeeds without looking at the bus it was given.
    if (started_) return true;
    if (!bus.isConnected()) {
        const QString why = bus.lastError().isValid() ? bus.lastError().message() : QString();
        return fail(why.isEmpty() ? QStringLiteral("no session bus") : why);
    }
    bus_ = bus;
    // The object is exported before the name is taken, so a client that sees the name appear finds
    // the object there.
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return fail(QStringLiteral("the object path is taken"));
    if (!bus_.registerService(QString::fromLatin1(kServiceName))) {
        // Undoes the export, so that a later start does not find the path taken by this one.
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        return fail(bus_.lastError().isValid() ? bus_.lastError().message() : QStringLiteral("the bus name is taken"));
    }
    started_ = true;
    return true;
}

// QtDBus does not send PropertiesChanged for adaptor properties by itself, so the signal is built
// by hand. The last list names properties changed without a value; it is empty because the value
// is sent along.
void MprisService::announce(const QString& property, const QVariant& value) {
    if (!started_) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kPlayerInterface) << QVariantMap{{property, value}} << QStringList{};
    bus_.send(signal);
}

void MprisService::setMetadata(const QVariantMap& metadata) {
    if (metadata == metadata_) return;
    // Stored before announcing, so a client that reads back on the signal gets the new value.
    metadata_ = metadata;
    announce(QStringLiteral("Metadata"), metadata_);
}

void MprisService::setPlaybackStatus(const QString& status) {
    if (status == playbackStatus_) return;
    playbackStatus_ = status;
    announce(QStringLiteral("PlaybackStatus"), playbackStatus_);
}

void MprisService::setLoopStatus(const QString& status) {
    if (status == loopStatus_) return;
    loopStatus_ = status;
    announce(QStringLiteral("LoopStatus"), loopStatus_);
}

void MprisService::setShuffle(bool on) {
    if (on == shuffle_) return;
    shuffle_ = on;
    announce(QStringLiteral("Shuffle"), shuffle_);
}

void MprisService::seeked(qint64 positionUs) {
    if (started_) emit player_->Seeked(positionUs);
}

}  // namespace quavel
