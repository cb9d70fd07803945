#pragma once
// A D-Bus system bus of the test's own, as every desktop has one: a program
// given its address (DBUS_SYSTEM_BUS_ADDRESS) reaches it, and the Avahi
// client library connects to it and waits there for a daemon that never
// comes, its thread running meanwhile. Ends with the object.

#include <QProcess>

#include <string>

namespace quavel::test {

class PrivateSystemBus {
public:
    // Listens in `dir`.
    explicit PrivateSystemBus(const std::string& dir);
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // The bus listens.
    bool ready() const { return ready_; }
    // "unix:path=…", for DBUS_SYSTEM_BUS_ADDRESS.
    std::string address() const { return "unix:path=" + socket_; }

private:
    std::string socket_;
    QProcess process_;
    bool ready_ = false;
};

}  // namespace quavel::test
