#include "support/PrivateDisplay.h"

#include <sys/mount.h>

#include <QTest>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
    // No key repeats: a key xdotool presses is released after a pause that a
    // busy machine can stretch past the repeat's delay, and a Ctrl+W repeated
    // would close the next window too.
    server_.start(QString::fromStdString(toolPath("Xvfb")),
                  {name(), "-nolock", "-nolisten", "tcp", "-r", "-screen", "0", "1366x768x24"});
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
    // socket appears, and openbox takes long to manage the screen; now and
    // then, at any load, an openbox runs on without ever managing it, which a
    // second one does at once. Nothing in the program waits on this.
    std::string tries;
    for (int attempt = 0; attempt < 3; ++attempt) {
        manager_.setProcessChannelMode(QProcess::MergedChannels);
        manager_.start(QString::fromStdString(toolPath("openbox")), {});
        ToolResult probe;
        const bool managing = manager_.waitForStarted(10000) && QTest::qWaitFor(
            [&] {
                if (manager_.state() == QProcess::NotRunning) return true;
                probe = runTool("xdotool", {"get_num_desktops"}, 10);
                return probe.exitCode == 0;
            },
            30000);
        if (managing && manager_.state() != QProcess::NotRunning) {
            if (!tries.empty()) std::fprintf(stderr, "openbox started again: %s\n", tries.c_str());
            return true;
        }
        const pid_t stuck = pid_t(manager_.processId());
        std::ifstream state("/proc/" + std::to_string(stuck) + "/stat"), wchan("/proc/" + std::to_string(stuck) + "/wchan");
        std::string stat, waits;
        std::getline(state, stat);
        std::getline(wchan, waits);
        manager_.kill();
        manager_.waitForFinished(5000);
        tries += "[try " + std::to_string(attempt + 1) + ": openbox " + (stat.empty() ? "ended" : stat + " waiting in " + waits) +
                 "; it said: " + manager_.readAll().toStdString() + "; xdotool said: " + probe.out + probe.err + "] ";
    }
    server_.waitForReadyRead(500);
    *why = "openbox did not start: " + tries + "Xvfb said: " + server_.readAll().toStdString();
    return false;
}

bool PrivateDisplay::activate(const std::string& window) {
    if (runTool("xdotool", {"windowactivate", "--sync", window}, 30).exitCode != 0) return false;
    return QTest::qWaitFor(
        [&] {
            const ToolResult focused = runTool("xdotool", {"getwindowfocus"}, 30);
            return focused.exitCode == 0 && focused.out.substr(0, focused.out.find('\n')) == window;
        },
        30000);
}

PrivateDisplay::~PrivateDisplay() {
    for (QProcess* p : {&manager_, &server_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        p->waitForFinished(5000);
    }
}

}  // namespace quavel::test
