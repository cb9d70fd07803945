/*
 * Checks that an address names a network share and hands it to gio, through the caller's launcher
 * if there is one and through QProcess otherwise.
 */
#include "Platform/NetworkMount.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <array>

namespace quavel::NetworkMount {

bool isShareAddress(const std::string& address) {
    static const std::array<QString, 8> schemes = {"smb", "nfs", "sftp", "ftp", "ftps", "dav", "davs", "afp"};
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

bool mount(const std::string& address, const Launcher& launcher) {
    if (!isShareAddress(address)) return false;
    // The "--" ends gio's options, so what follows is taken as a location.
    const std::vector<std::string> args = {"mount", "--", address};
    if (launcher) return launcher("gio", args);
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    return QProcess::startDetached("gio", list);
}

}  // namespace quavel::NetworkMount
