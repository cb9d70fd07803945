// Where the tray panel opens, and a tray that appears after the program.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <csignal>

#include "App/TrayIcon.h"
#include "Platform/Settings.h"
#include "Platform/StatusNotifierWatch.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {

// The tray's watcher as a desktop panel runs it, on a private bus.
class FakeTrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
public:
    bool hostRegistered() const { return true; }

public slots:
    void RegisterStatusNotifierItem(const QString&) {}
};

namespace {

TEST(TrayPlacementTest, ThePanelOpensBesideItsIconNeverOverIt) {
    const QRect screen(0, 28, 1920, 1052);  // free area below a 28 px top bar
    const QSize panel(320, 300);
    struct Case {
        const char* where;
        QRect icon;
        QPoint at;
    };
    const Case cases[] = {
        {"top bar, right", {1850, 2, 24, 24}, {1600, 28 + 4 - 2}},
        {"top bar, middle", {948, 2, 24, 24}, {799, 30}},
        {"bottom bar", {1850, 1054, 24, 24}, {1600, 1054 - 4 - 300}},
        {"left bar", {2, 500, 24, 24}, {30, 361}},
        {"right bar, near the bottom", {1894, 1040, 24, 24}, {1894 - 4 - 320, 780}},
    };
    for (const Case& c : cases) {
        const QPoint at = TrayIcon::panelPosition(c.icon, panel, screen);
        EXPECT_EQ(at, c.at) << c.where;
        EXPECT_FALSE(QRect(at, panel).intersects(c.icon)) << c.where;
    }
}

TEST(TrayWatchTest, ATrayThatAppearsLaterGetsTheIcon) {
    const auto daemon = test::runTool(
        "dbus-daemon", {"--session", "--fork", "--nopidfile", "--print-address=1", "--print-pid=1"}, 20);
    ASSERT_EQ(daemon.exitCode, 0) << daemon.err;
    const QStringList lines = QString::fromStdString(daemon.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    const QString address = lines[0].trimmed();
    struct Stop {
        pid_t pid;
        ~Stop() { ::kill(pid, SIGTERM); }
    } stop{pid_t(lines[1].trimmed().toInt())};

    // The watcher answers from its own thread: the icon's check waits for it.
    QThread panelThread;
    panelThread.start();
    auto* watcher = new FakeTrayWatcher;
    watcher->moveToThread(&panelThread);
    QDBusConnection panelBus = QDBusConnection::connectToBus(address, "tray-panel");
    ASSERT_TRUE(panelBus.registerObject(StatusNotifierWatch::kPath, watcher,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));

    Settings settings(test::makeTempDir("tray-watch") + "/settings.json");
    TrayIcon tray(settings, nullptr, {},
                  std::make_unique<StatusNotifierWatch>(QDBusConnection::connectToBus(address, "tray-program")));
    EXPECT_EQ(tray.icon(), nullptr);  // no tray at launch

    // The panel starts (at login, after the program).
    ASSERT_TRUE(panelBus.registerService(StatusNotifierWatch::kService));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon() != nullptr; }));

    // The panel restarts: the icon goes with it and comes back.
    ASSERT_TRUE(panelBus.unregisterService(StatusNotifierWatch::kService));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon() == nullptr; }));
    ASSERT_TRUE(panelBus.registerService(StatusNotifierWatch::kService));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.icon() != nullptr; }));

    // Without the setting, no icon even with a tray.
    settings.set("menuBarIcon", false);
    EXPECT_EQ(tray.icon(), nullptr);

    panelBus.unregisterObject(StatusNotifierWatch::kPath);
    QDBusConnection::disconnectFromBus("tray-panel");
    QDBusConnection::disconnectFromBus("tray-program");
    panelThread.quit();
    panelThread.wait();
    delete watcher;
}

}  // namespace
}  // namespace quavel

#include "TrayPlacementAndWatchTest.moc"
