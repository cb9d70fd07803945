#include "UI/WebRemote/ServerRemoteWindow.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkCookie>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "Platform/Http.h"
#include "Platform/RemotePin.h"
#include "Records/Loc.h"
#include "UI/Kit/WindowFit.h"
#include "UI/WebRemote/OfflinePage.h"

namespace quavel {
namespace {

constexpr const char* kCookieName = "quavel_remote";
constexpr qint64 kCookieLifetime = 31'536'000;  // seconds: one year
// The cookie store reports each cookie it takes; should that report never
// come, the page is loaded anyway after this long (it then asks to pair).
constexpr int kCookieWaitMs = 2000;
const QColor kBackground(13, 12, 11);

}  // namespace

QPointer<ServerRemoteWindow> ServerRemoteWindow::open_;

ServerRemoteWindow* ServerRemoteWindow::current() { return open_.data(); }

void ServerRemoteWindow::open(const RemoteLibrary::Server& server, const std::string& base) {
    if (open_) {
        open_->raise();
        open_->activateWindow();
        return;
    }
    open_ = new ServerRemoteWindow(server, base.empty() ? server.base() : base);
    open_->show();
    open_->raise();
    open_->activateWindow();
    open_->setPairingCookie(server);
}

ServerRemoteWindow::ServerRemoteWindow(const RemoteLibrary::Server& server, const std::string& base)
    : base_(base), profile_(new QWebEngineProfile), view_(new QWebEngineView) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(Loc::translate("Controlar «%@»", {server.name})));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kBackground);
    setPalette(colours);
    setAutoFillBackground(true);

    // A profile without a storage name is off the record: cookies, cache and
    // storage live in memory and go with the window.
    // The page picks its language from the browser's: the program's, not the system's.
    profile_->setHttpAcceptLanguage(QString::fromStdString(Loc::language()));
    auto* page = new QWebEnginePage(profile_, view_);
    page->setBackgroundColor(kBackground);
    view_->setPage(page);
    connect(page, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& error) { certificateError(error); });
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // A phone's proportions, as tall as the screen allows.
    WindowFit::open(this, {520, 900});
}

ServerRemoteWindow::~ServerRemoteWindow() {
    delete view_;  // the page goes first: a profile must outlive its pages
    delete profile_;
}

void ServerRemoteWindow::setPairingCookie(const RemoteLibrary::Server& server) {
    const QUrl url(QString::fromStdString(base_));
    QUrl origin = url;
    if (origin.host().isEmpty()) origin = QUrl("http://" + QString::fromStdString(server.host) + "/");
    if (server.token.empty() || origin.host().isEmpty() || !url.isValid()) {
        load();
        return;
    }
    QNetworkCookie cookie(kCookieName, QByteArray::fromStdString(server.token));
    // No domain: the store then binds the cookie to exactly the origin's host,
    // which also holds for a numeric address.
    cookie.setPath("/");
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(kCookieLifetime));
    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& added) {
        if (added.name() == kCookieName) load();
    });
    QTimer::singleShot(kCookieWaitMs, this, &ServerRemoteWindow::load);
    store->setCookie(cookie, origin);
}

void ServerRemoteWindow::load() {
    if (loadStarted_) return;
    loadStarted_ = true;
    view_->load(QUrl(QString::fromStdString(base_)));
}

// Without a pin for the page's host the certificate has already failed the
// normal checks and is refused; with one only the pinned certificate passes.
void ServerRemoteWindow::certificateError(QWebEngineCertificateError error) {
    Http::Request request;
    request.url = error.url().toString().toStdString();
    RemotePin::handle(request);
    const QList<QSslCertificate> chain = error.certificateChain();
    if (request.pin && !chain.isEmpty()) {
        const QByteArray fingerprint = chain.first().digest(QCryptographicHash::Sha256).toHex();
        if (request.pin(fingerprint.toStdString())) {
            error.acceptCertificate();
            return;
        }
    }
    error.rejectCertificate();
}

void ServerRemoteWindow::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        emit pageShown();
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || offline_) return;
    // An error status with a page of its own is the other computer's answer: it stays.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        emit pageShown();
        return;
    }
    offline_ = true;
    view_->setHtml(QString::fromStdString(OfflinePage::html(info.errorString().toStdString(), base_)));
}

}  // namespace quavel
