/*
 * Shows a file's folder by trying two hooks in turn. reveal() first calls hooks.portal, by default
 * a D-Bus call that carries an open descriptor, and when that is empty or returns false it calls
 * hooks.start with the folder's URI.
 */
#include "Platform/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/PercentEncoding.h"
#include "Platform/SessionBus.h"
#include "Platform/UniqueFd.h"

namespace quavel::FileReveal {

namespace {

bool openDirectory(const std::string& path) {
    const std::string address = SessionBus::address();
    if (address.empty()) return false;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("quavel-reveal"));
    if (!bus.isConnected()) return false;
    // O_PATH needs no read permission on the file itself, and O_CLOEXEC keeps the descriptor out
    // of programs started meanwhile.
    UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenDirectory"));
    // QDBusUnixFileDescriptor duplicates the descriptor, so fd can close its own on return.
    call << QString() << QVariant::fromValue(QDBusUnixFileDescriptor(fd.get())) << QVariantMap();
    // Blocks the caller for up to 5 seconds; a timeout comes back as an error message, so the
    // result is false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool startDetached(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // "/a/b.flac" gives "/a"; for "/b.flac" the text before the slash is empty, so the root is
    // named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Hooks defaultHooks() { return {openDirectory, startDetached}; }

std::string fileUri(const std::string& path) {
    // The path's own bytes, escaped one by one: a name that is not UTF-8
    // (Latin-1 is common) still names the same file.
    return "file://" + percentEncode(path, "/!$&'()*+,;=:@");
}

bool reveal(const std::string& path, const Hooks& hooks) {
    if (path.empty()) return false;
    if (hooks.portal && hooks.portal(path)) return true;
    return hooks.start && hooks.start("xdg-open", {fileUri(folderOf(path))});
}

}  // namespace quavel::FileReveal
