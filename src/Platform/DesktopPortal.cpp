/*
 * Asks the settings portal over D-Bus with blocking calls and translates its answers into optional
 * values. Both queries go through read(), which unwraps the value, and each then checks the type
 * it expects. The first colorScheme() call also subscribes to the portal's change signal. That
 * signal is passed on without a value, so listeners call colorScheme() again to learn the new one.
 */
#include "Platform/DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quavel {
namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.Settings";

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant v) {
    // The type is compared as well, so that only a real QDBusVariant is peeled and not a value
    // that merely converts to one.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    // A value still in its marshalled form has to be read out of the argument before its type can
    // be checked.
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
        QDBusVariant inner;
        arg >> inner;
        v = inner.variant();
    }
    return v;
}

}  // namespace

std::optional<QVariant> DesktopPortal::read(const char* group, const char* key) {
    if (!bus_.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << QString::fromUtf8(group) << QString::fromUtf8(key);
    // A portal answers at once; a missing one must not hold up the start.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 1000);
    // An error reply, which is also what a call that timed out yields, counts as no answer, and so
    // does a reply without arguments.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrap(reply.arguments().front());
}

DesktopPortal& DesktopPortal::shared() {
    static DesktopPortal portal(QDBusConnection::sessionBus());
    return portal;
}

DesktopPortal::DesktopPortal(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

DesktopPortal::ColorScheme DesktopPortal::schemeFromValue(unsigned value) {
    switch (value) {
        case 1: return ColorScheme::dark;
        case 2: return ColorScheme::light;
        default: return ColorScheme::noPreference;
    }
}

std::optional<DesktopPortal::ColorScheme> DesktopPortal::colorScheme() {
    // Subscribing comes before reading, so a change that arrives just after the read is still
    // signalled. The flag keeps repeated calls from connecting the slot again, which would emit
    // the signal more than once per change.
    if (!watching_) {
        watching_ = true;
        bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QDBusMessage)));
    }
    const auto value = read("org.freedesktop.appearance", "color-scheme");
    if (!value) return std::nullopt;
    bool ok = false;
    const unsigned n = value->toUInt(&ok);
    // A reply that is not a number means no preference; nullopt is kept for no reply at all.
    return ok ? schemeFromValue(n) : ColorScheme::noPreference;
}

std::optional<bool> DesktopPortal::reduceMotion() {
    const auto value = read("org.gnome.desktop.interface", "enable-animations");
    // toBool() would also convert numbers and strings, so any type but a real bool counts as
    // unknown.
    if (!value || value->userType() != QMetaType::Bool) return std::nullopt;
    return !value->toBool();
}

void DesktopPortal::onSettingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    // The group and the key come first in the message; without both the setting cannot be told.
    if (args.size() < 2) return;
    const QString group = args[0].toString(), key = args[1].toString();
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        emit colorSchemeChanged();
}

}  // namespace quavel
