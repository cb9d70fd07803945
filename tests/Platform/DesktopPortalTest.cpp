/*
 * Checks how desktop appearance settings are read over D-Bus, against a portal served on a private
 * bus instead of the user's session. The fixture starts the bus daemon and a service thread;
 * serve() then puts a fake portal on that bus, and the reader joins through a second connection.
 * Stored values answer direct reads, while a change is announced only when the test sends the
 * signal itself.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <map>
#include <mutex>

#include "Platform/DesktopPortal.h"
#include "support/Tools.h"

namespace quavel {
namespace {

// A settings portal of our own on a private bus, answering from its own thread
// (the reader blocks the main thread while it waits).
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    void set(const QString& group, const QString& key, const QVariant& value) {
        std::lock_guard lock(mutex_);
        values_[{group, key}] = value;
    }

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        // Runs on the service thread while the test thread may be in set(), so both take the lock.
        std::lock_guard lock(mutex_);
        const auto it = values_.find({group, key});
        if (it == values_.end()) {
            // Once an error reply is sent, Qt drops the slot's return value, so the empty variant
            // below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // Read wraps the value in a second variant, as the portal does.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(it->second)));
    }

private:
    std::mutex mutex_;
    std::map<std::pair<QString, QString>, QVariant> values_;
};

struct PrivateBus : ::testing::Test {
    QString address;
    pid_t daemon = 0;
    QThread serviceThread;
    FakePortal* portal = nullptr;

    void SetUp() override {
        // With --fork the command returns while the daemon lives on, so its printed pid is the
        // only handle for stopping it. Address and pid come out on a line each, in that order.
        const auto r = test::runTool("dbus-daemon", {"--session", "--fork", "--nopidfile", "--print-address=1",
                                                     "--print-pid=1"},
                                     20);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << r.out;
        address = lines[0].trimmed();
        daemon = lines[1].trimmed().toInt();
        serviceThread.start();
    }
    void TearDown() override {
        // The thread must have ended before the portal living in it is deleted from here. A test
        // that never called serve() leaves portal null, which delete accepts.
        serviceThread.quit();
        serviceThread.wait();
        delete portal;
        if (daemon > 0) ::kill(daemon, SIGTERM);
    }

    QDBusConnection serve() {
        QDBusConnection service = QDBusConnection::connectToBus(address, "portal-service");
        portal = new FakePortal;
        // Calls are delivered in the thread the object lives in, so this comes before
        // registration. The object has no parent, as moveToThread requires, and the fixture
        // deletes it.
        portal->moveToThread(&serviceThread);
        EXPECT_TRUE(service.registerObject("/org/freedesktop/portal/desktop", portal, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));
        return service;
    }
};

TEST_F(PrivateBus, ReadsTheSchemeAndHearsItChange) {
    QDBusConnection service = serve();
    portal->set("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
    DesktopPortal reader(QDBusConnection::connectToBus(address, "portal-client"));
    EXPECT_EQ(reader.colorScheme(), DesktopPortal::ColorScheme::dark);
    EXPECT_EQ(reader.reduceMotion(), std::nullopt);  // the portal does not know the key

    QSignalSpy changed(&reader, &DesktopPortal::colorSchemeChanged);
    portal->set("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    // The signal carries the value in a single variant, unlike the doubly wrapped answer of Read.
    signal << QString("org.freedesktop.appearance") << QString("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)));
    ASSERT_TRUE(service.send(signal));
    // Waiting runs the main event loop, which delivers the signal to the reader.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(reader.colorScheme(), DesktopPortal::ColorScheme::light);

    portal->set("org.gnome.desktop.interface", "enable-animations", false);
    // The meaning is inverted: animations switched off reads as reduced motion wanted.
    EXPECT_EQ(reader.reduceMotion(), true);
    portal->set("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(0u));
    EXPECT_EQ(reader.colorScheme(), DesktopPortal::ColorScheme::noPreference);
    // Qt keeps named connections in a global table until they are disconnected by name, so they
    // would otherwise outlive this test and its bus.
    QDBusConnection::disconnectFromBus("portal-service");
    QDBusConnection::disconnectFromBus("portal-client");
}

TEST_F(PrivateBus, WithoutAPortalEverythingIsUnknown) {
    DesktopPortal reader(QDBusConnection::connectToBus(address, "no-portal-client"));
    EXPECT_EQ(reader.colorScheme(), std::nullopt);
    EXPECT_EQ(reader.reduceMotion(), std::nullopt);
    QDBusConnection::disconnectFromBus("no-portal-client");

    // No connection was ever opened under this name, so the reader gets a disconnected one and
    // must answer unknown.
    DesktopPortal unconnected(QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_EQ(unconnected.colorScheme(), std::nullopt);
}

}  // namespace
}  // namespace quavel

#include "DesktopPortalTest.moc"
