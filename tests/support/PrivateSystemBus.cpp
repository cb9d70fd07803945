/*
 * Writes a bus configuration that lets every user own names and exchange messages, runs
 * dbus-daemon on it as a child process and waits for the socket file to appear. The constructor
 * throws nothing itself: each early return leaves ready_ false, so callers check ready() before
 * using the address. The destructor ends the daemon.
 */
#include "support/PrivateSystemBus.h"

#include <QElapsedTimer>
#include <QThread>

#include <filesystem>

#include "support/AudioFixtures.h"
#include "support/Tools.h"

namespace quavel::test {

PrivateSystemBus::PrivateSystemBus(const std::string& dir) : socket_(dir + "/system_bus") {
    const std::string config = dir + "/system-bus.conf";
    if (!writeFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type>"
                           "<listen>unix:path=" + socket_ + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "</policy></busconfig>\n"))
        return;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the very process QProcess started, so its state shows an
    // early exit and terminate() reaches the bus itself.
    process_.start(QString::fromStdString(toolPath("dbus-daemon")),
                   {"--nofork", "--nopidfile", "--config-file", QString::fromStdString(config)});
    if (!process_.waitForStarted(10000)) return;
    // Its socket is there once it listens.
    QElapsedTimer waited;
    waited.start();
    while (!std::filesystem::exists(socket_) && process_.state() == QProcess::Running && waited.elapsed() < 30000)
        QThread::msleep(20);
    // Looks for the file once more, since the loop also ends when the daemon exits or 30 seconds
    // pass.
    ready_ = std::filesystem::exists(socket_);
}

PrivateSystemBus::~PrivateSystemBus() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

}  // namespace quavel::test
