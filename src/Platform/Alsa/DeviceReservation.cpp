/*
 * Asks the program holding a sound card's reservation to let go, over a bus connection made for
 * this one call and dropped after it. The service name carries the card's index, and when nobody
 * owns that name the result is false with no method call sent.
 */
#include "Platform/Alsa/DeviceReservation.h"

#include "Platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>

#include <atomic>
#include <string>

namespace quavel::DeviceReservation {

bool requestRelease(int card, int priority) {
    // Without a session bus there is no sound server to ask.
    const std::string address = SessionBus::address();
    if (address.empty() || card < 0) return false;
    // Gives each call its own connection name, so two threads asking at once never share or
    // disconnect the same connection.
    static std::atomic<int> serial{0};
    const QString connName = QStringLiteral("quavel-reserve-%1").arg(serial.fetch_add(1));
    bool released = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), connName);
        const QString service = QStringLiteral("org.freedesktop.ReserveDevice1.Audio%1").arg(card);
        if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                service, QStringLiteral("/org/freedesktop/ReserveDevice1/Audio%1").arg(card),
                QStringLiteral("org.freedesktop.ReserveDevice1"), QStringLiteral("RequestRelease"));
            call << qint32(priority);
            const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
            // An error reply, which a wait past 3000 ms also yields, counts as not released.
            released = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                       reply.arguments().first().toBool();
        }
    }
    // The block above has ended, so its connection object is gone before the name is dropped.
    QDBusConnection::disconnectFromBus(connName);
    return released;
}

}  // namespace quavel::DeviceReservation
