// The other computer's remote window, against a loopback server: the page
// arrives with the pairing cookie, a closed port or a refused certificate
// shows the offline page, and the pinned certificate is accepted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>

#include "Platform/RemotePin.h"
#include "UI/WebRemote/ServerRemoteWindow.h"
#include "support/LocalHttpServer.h"
#include "support/Screenshot.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// Before the application exists: the tests run as root, where the browser's
// sandbox refuses to start. The program itself never turns it off.
const bool kEnvironment = [] {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

using test::LocalHttpServer;

LocalHttpServer::Reply remotePage(const LocalHttpServer::Request&) {
    return {LocalHttpServer::response(
        200, "<html><head><title>Mando</title></head><body style='background:#111;color:#eee'>"
             "<h1>Mando de prueba</h1></body></html>",
        {{"Content-Type", "text/html; charset=utf-8"}})};
}

RemoteLibrary::Server serverAt(int port) {
    RemoteLibrary::Server server;
    server.name = "Estudio";
    server.host = "127.0.0.1";
    server.port = port;
    server.token = "3f9a0c";
    return server;
}

std::string pageText(ServerRemoteWindow& window) {
    QString text;
    bool done = false;
    window.view()->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
    return text.toStdString();
}

// The web view paints after it reports the load: waits (bounded) until the
// page's light text is on screen, then saves the screenshot.
void screenshotWhenPainted(ServerRemoteWindow& window, const QString& name) {
    (void)QTest::qWaitFor([&] {
        const QImage image = window.grab().toImage();
        // Both pages are light text on dark ground (the browser's own error page is not).
        const bool dark = !image.isNull() && qGray(image.pixel(1, 1)) < 40;
        bool text = false;
        for (int y = 0; dark && y < image.height() && !text; y += 2)
            for (int x = 0; x < image.width() && !text; x += 2) text = qGray(image.pixel(x, y)) > 200;
        return text;
    }, 2000);
    test::saveScreenshot(window, name);
}

class ServerRemoteWindowTest : public ::testing::Test {
protected:
    // Opens the window on base and waits until a page is shown in it.
    ServerRemoteWindow& openAndWait(const RemoteLibrary::Server& server, const std::string& base) {
        ServerRemoteWindow::open(server, base);
        ServerRemoteWindow* window = ServerRemoteWindow::current();
        EXPECT_NE(window, nullptr);
        QSignalSpy shown(window, &ServerRemoteWindow::pageShown);
        EXPECT_TRUE(shown.count() > 0 || shown.wait(30000));
        return *window;
    }

    void TearDown() override {
        RemotePin::set(std::nullopt);
        if (ServerRemoteWindow* window = ServerRemoteWindow::current()) window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ServerRemoteWindowTest, LoadsThePageWithThePairingCookieAndOpensOnce) {
    LocalHttpServer server(remotePage);
    const auto paired = serverAt(server.port());
    ServerRemoteWindow& window = openAndWait(paired, "");

    EXPECT_FALSE(window.offline());
    EXPECT_EQ(window.base(), paired.base());
    EXPECT_NE(pageText(window).find("Mando de prueba"), std::string::npos);
    ASSERT_GE(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().target, "/");
    EXPECT_NE(server.requests().front().header("Cookie").find("quavel_remote=3f9a0c"), std::string::npos);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Controlar «Estudio»"));
    screenshotWhenPainted(window, "server-remote-page");

    // A second call only raises the open window.
    ServerRemoteWindow::open(serverAt(1), "http://127.0.0.1:1/");
    EXPECT_EQ(ServerRemoteWindow::current(), &window);
    EXPECT_EQ(window.base(), paired.base());

    window.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ServerRemoteWindow::current(), nullptr);
}

TEST_F(ServerRemoteWindowTest, ClosedPortShowsTheOfflinePage) {
    int closedPort = 0;
    { closedPort = LocalHttpServer(remotePage).port(); }
    const auto paired = serverAt(closedPort);
    ServerRemoteWindow& window = openAndWait(paired, "");

    EXPECT_TRUE(window.offline());
    const std::string text = pageText(window);
    EXPECT_NE(text.find("No se pudo abrir el mando del otro ordenador"), std::string::npos) << text;
    EXPECT_NE(text.find(paired.base()), std::string::npos) << text;
    screenshotWhenPainted(window, "server-remote-offline");
}

// The other computer's page speaks the program's language, not the system's.
TEST_F(ServerRemoteWindowTest, ThePageFollowsTheProgramsLanguage) {
    for (const std::string language : {"es", "en"}) {
        SCOPED_TRACE(language);
        test::ScopedLanguage session(language);
        LocalHttpServer server([](const LocalHttpServer::Request&) {
            return LocalHttpServer::Reply{LocalHttpServer::response(
                200, "<html><body><p id=l></p><script>l.textContent = 'lang=' + navigator.language;</script></body></html>",
                {{"Content-Type", "text/html; charset=utf-8"}})};
        });
        ServerRemoteWindow& window = openAndWait(serverAt(server.port()), "");
        EXPECT_NE(pageText(window).find("lang=" + language), std::string::npos) << pageText(window);
        ASSERT_GE(server.requests().size(), 1u);
        EXPECT_EQ(server.requests().front().header("Accept-Language").rfind(language, 0), 0u);
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// From outside the home the other computer answers with its self-signed
// certificate: only the pinned one for the pinned address gets through.
TEST_F(ServerRemoteWindowTest, OutsideAddressNeedsThePinnedCertificate) {
    struct Case {
        const char* name;
        bool pinned;
        bool rightFingerprint;
        bool loads;
    };
    for (const Case c : {Case{"pinned", true, true, true}, Case{"other certificate", true, false, false},
                         Case{"no pin", false, false, false}}) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server(remotePage, true);
        if (c.pinned)
            RemotePin::set(RemotePin::Pin{"127.0.0.1", c.rightFingerprint ? server.certificateSha256()
                                                                          : std::string(64, 'a')});
        ServerRemoteWindow& window = openAndWait(serverAt(1), server.url("/"));
        EXPECT_EQ(window.offline(), !c.loads);
        EXPECT_EQ(pageText(window).find("Mando de prueba") != std::string::npos, c.loads);
        if (c.loads) {
            ASSERT_GE(server.requests().size(), 1u);
            EXPECT_NE(server.requests().front().header("Cookie").find("quavel_remote=3f9a0c"), std::string::npos);
        }
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RemotePin::set(std::nullopt);
    }
}

}  // namespace
}  // namespace quavel
