/*
 * Decides which addresses may be fetched and builds the bundle's address. Both public functions
 * end in the same check, which bundleUrl applies after resolving, because an absolute url replaces
 * the feed's scheme and host.
 */
#include "Update/UpdateUrl.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

namespace quavel {

namespace {

bool allowed(const QUrl& u) {
    if (!u.isValid() || u.host().isEmpty()) return false;
    if (u.scheme() == "https") return true;
    if (u.scheme() != "http") return false;
    // QHostAddress parses numeric addresses without looking names up, so "localhost" gives a null
    // host and is refused, as is the IPv6 loopback.
    QHostAddress host(u.host());
    return !host.isNull() && host.protocol() == QAbstractSocket::IPv4Protocol && host.isLoopback();
}

}  // namespace

bool isAllowedUpdateUrl(const std::string& url) {
    return allowed(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::optional<std::string> bundleUrl(const std::string& feedUrl, const std::string& url, int64_t build) {
    QUrl base(QString::fromStdString(feedUrl), QUrl::StrictMode);
    QUrl rel(QString::fromStdString(url), QUrl::StrictMode);
    if (url.empty() || !rel.isValid()) return std::nullopt;
    QUrl full = base.resolved(rel);
    if (!allowed(full)) return std::nullopt;
    QUrlQuery query(full);
    query.addQueryItem("b", QString::number(build));
    full.setQuery(query);
    return full.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace quavel
