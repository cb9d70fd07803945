/*
 * Answers whether a tray host is present by asking the session bus each time, and caches nothing.
 * Two sources feed changed(): the watcher service changing owner, and its signal that a host has
 * registered. The signal carries no state, so a receiver calls hostPresent() again to learn the
 * result.
 */
#include "Platform/StatusNotifierWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "Platform/SessionBus.h"

namespace quavel {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierWatcher";

QDBusConnection sessionBus() {
    const std::string address = SessionBus::address();
    // No connection was made under this name, so the object is simply not connected and the checks
    // on isConnected() handle it.
    if (address.empty()) return QDBusConnection(QStringLiteral("quavel-tray-none"));
    return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("quavel-tray"));
}

}  // namespace

StatusNotifierWatch::StatusNotifierWatch(QObject* parent) : StatusNotifierWatch(sessionBus(), parent) {}

StatusNotifierWatch::StatusNotifierWatch(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kService), bus_,
                                                     QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierWatch::changed);
    // The empty service name accepts the signal from any sender on this path and interface, so the
    // subscription does not depend on which process currently owns the service.
    bus_.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
}

StatusNotifierWatch::~StatusNotifierWatch() = default;

void StatusNotifierWatch::hostRegistered() { emit changed(); }

bool StatusNotifierWatch::hostPresent() const {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    // Asking for the name first avoids sending a call to a service that is not running.
    if (!bus_.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus_.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before the
    // Boolean can be read.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace quavel
