#pragma once
// Whether the desktop shows tray icons: a StatusNotifierItem watcher owns its
// name on the session bus and says a host (a panel that draws the icons) is
// registered with it. The watcher often starts after the program (at login)
// and goes away and comes back with the panel; changed() follows it.
//
// Main thread (lives where it is made, which must run a Qt event loop).

#include <QDBusConnection>
#include <QObject>

#include <memory>

class QDBusServiceWatcher;

namespace quavel {

class StatusNotifierWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kPath = "/StatusNotifierWatcher";

    // On the user's session bus; without one, no tray is ever present.
    explicit StatusNotifierWatch(QObject* parent = nullptr);
    // On the given connection (a private bus in tests).
    explicit StatusNotifierWatch(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusNotifierWatch() override;

    // Asks the bus now: a watcher is there and has a host. Waits at most 1 s
    // for a watcher that does not answer.
    bool hostPresent() const;

signals:
    // The watcher came, went, or registered a host.
    void changed();

private slots:
    void hostRegistered();

private:
    QDBusConnection bus_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

}  // namespace quavel
