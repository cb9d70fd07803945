#include "Platform/Alsa/DeviceReservation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quavel::DeviceReservation {

namespace {

// The session bus address, or "" when there is none: without one there is no
// sound server to ask, and Qt must not try to start a bus.
std::string sessionBusAddress() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        const std::string path = std::string(run) + "/bus";
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return "unix:path=" + path;
    }
    return {};
}

}  // namespace

bool requestRelease(int card, int priority) {
    const std::string address = sessionBusAddress();
    if (address.empty() || card < 0) return false;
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
            released = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                       reply.arguments().first().toBool();
        }
    }
    QDBusConnection::disconnectFromBus(connName);
    return released;
}

}  // namespace quavel::DeviceReservation
