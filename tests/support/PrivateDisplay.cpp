#include "support/PrivateDisplay.h"

#include <sys/mount.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "support/Tools.h"

namespace fs = std::filesystem;

namespace quavel::test {

bool PrivateDisplay::start(std::string* why, bool windowManager) {
    fs::create_directories("/tmp/.X11-unix");
    if (::mount("none", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=1777") != 0) {
        *why = "no private X socket folder: this test runs in mount and network namespaces of its own";
        return false;
    }
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.start(QString::fromStdString(toolPath("Xvfb")),
                  {name(), "-nolock", "-nolisten", "tcp", "-screen", "0", "1366x768x24"});
    if (!server_.waitForStarted(10000)) {
        *why = "Xvfb did not start";
        return false;
    }
    // The server listens once its socket is there.
    if (!QTest::qWaitFor([] { return fs::exists("/tmp/.X11-unix/X7"); }, 10000)) {
        *why = "Xvfb did not listen: " + server_.readAll().toStdString();
        return false;
    }
    ::setenv("DISPLAY", name().toLatin1().constData(), 1);
    if (!windowManager) return true;
    // Openbox sets the desktops' count on the screen once it manages it. On
    // two busy cores a fresh Xvfb serves its first clients seconds after its
    // socket appears, and openbox manages the screen up to ~25 s after its
    // start: the wait is long, as nothing in the program waits on it.
    manager_.setProcessChannelMode(QProcess::MergedChannels);
    manager_.start(QString::fromStdString(toolPath("openbox")), {});
    ToolResult probe;
    const bool managing = manager_.waitForStarted(10000) && QTest::qWaitFor(
        [&] {
            if (manager_.state() == QProcess::NotRunning) return true;
            probe = runTool("xdotool", {"get_num_desktops"}, 10);
            return probe.exitCode == 0;
        },
        90000);
    if (!managing || manager_.state() == QProcess::NotRunning) {
        *why = "openbox did not start: " + manager_.readAll().toStdString() + "; xdotool said: " + probe.out + probe.err +
               "; Xvfb said: " + server_.readAll().toStdString();
        return false;
    }
    return true;
}

PrivateDisplay::~PrivateDisplay() {
    for (QProcess* p : {&manager_, &server_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        p->waitForFinished(5000);
    }
}

}  // namespace quavel::test
