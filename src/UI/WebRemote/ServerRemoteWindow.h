#pragma once
// The window with the other computer's phone-remote page, opened while its
// library is in use. Each window has its own off-the-record web profile that
// holds only the pairing cookie, so nothing of the page outlives the window.
// A certificate error is accepted only for the pinned outside address with
// exactly the pinned certificate. Main thread only.

#include <QPointer>
#include <QWidget>
#include <string>

#include "Remote/RemoteLibrary.h"

class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace quavel {

class ServerRemoteWindow : public QWidget {
    Q_OBJECT
public:
    // Opens the window on base ("" = the server's home address). While one is
    // open it is only raised: its page is not reloaded, even for another server.
    static void open(const RemoteLibrary::Server& server, const std::string& base);
    // The open window, or null.
    static ServerRemoteWindow* current();

    ~ServerRemoteWindow() override;

    QWebEngineView* view() const { return view_; }
    const std::string& base() const { return base_; }
    // Whether the offline page stands in for the other computer's page.
    bool offline() const { return offline_; }

signals:
    // The other computer's page or the offline page finished loading.
    void pageShown();

private:
    ServerRemoteWindow(const RemoteLibrary::Server& server, const std::string& base);
    void setPairingCookie(const RemoteLibrary::Server& server);
    void load();
    void certificateError(QWebEngineCertificateError error);
    void loadingChanged(const QWebEngineLoadingInfo& info);

    static QPointer<ServerRemoteWindow> open_;

    std::string base_;
    QWebEngineProfile* profile_;  // deleted after the view, whose page uses it
    QWebEngineView* view_;
    bool loadStarted_ = false;
    bool offline_ = false;
};

}  // namespace quavel
