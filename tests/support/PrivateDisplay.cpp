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

bool PrivateDisplay::startServer(std::string* why) {
    // Now and then an Xvfb makes its socket and then ends by itself ("XKB:
    // Failed to compile keymap ... Failed to activate virtual core
    // keyboard"), and another started next does not. So the server counts as
    // started once a client got an answer from it, and one that ended before
    // is started again, a bounded number of times.
    constexpr int kTries = 3;
    const std::string socket = "/tmp/.X11-unix/X" + name().mid(1).toStdString();
    std::string tries;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        std::error_code absent;
        fs::remove(socket, absent);  // a dead server's socket would look like a live one's
        server_.setProcessChannelMode(QProcess::MergedChannels);
        // No key repeats: a key xdotool presses is released after a pause that a
        // busy machine can stretch past the repeat's delay, and a Ctrl+W repeated
        // would close the next window too. No reset when the last client leaves:
        // the first one is the probe below, and a reset makes the screen and the
        // keyboard again just as the next client comes.
        server_.start(QString::fromStdString(toolPath("Xvfb")),
                      {name(), "-nolock", "-nolisten", "tcp", "-r", "-noreset", "-screen", "0", "1366x768x24"});
        if (!server_.waitForStarted(10000)) {
            *why = "Xvfb did not start: " + server_.errorString().toStdString();
            return false;
        }
        // It listens once its socket is there, and serves its first client once it has
        // made its screen and keyboard: on two busy cores, seconds later.
        ToolResult probe;
        const bool answered = QTest::qWaitFor(
            [&] {
                if (processEnded(server_, 0)) return true;
                if (!fs::exists(socket)) return false;
                probe = runTool("xdotool", {"getdisplaygeometry"}, 10);
                return probe.exitCode == 0;
            },
            30000);
        if (answered && !processEnded(server_, 0)) {
            if (!tries.empty()) std::fprintf(stderr, "Xvfb started again: %s\n", tries.c_str());
            return true;
        }
        const bool ended = processEnded(server_, 0);
        if (!ended) {
            server_.kill();
            server_.waitForFinished(5000);
        }
        tries += "[try " + std::to_string(attempt + 1) + ": Xvfb " +
                 (ended ? "ended (" + std::string(server_.exitStatus() == QProcess::CrashExit ? "signal " : "exit code ") +
                              std::to_string(server_.exitCode()) + ")"
                        : std::string("did not answer within 30 s")) +
                 "; it said: " + server_.readAll().toStdString() + "; xdotool said: " + probe.out + probe.err + "] ";
    }
    *why = "Xvfb did not start in " + std::to_string(kTries) + " tries: " + tries;
    return false;
}

bool PrivateDisplay::start(std::string* why, bool windowManager) {
    fs::create_directories("/tmp/.X11-unix");
    if (::mount("none", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=1777") != 0) {
        *why = "no private X socket folder: this test runs in mount and network namespaces of its own";
        return false;
    }
    ::setenv("DISPLAY", name().toLatin1().constData(), 1);
    if (!startServer(why)) return false;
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
        // The server, too, can end once it has answered, and openbox then meets no display.
        if (processEnded(server_, 0)) {
            tries += "[Xvfb ended; it said: " + server_.readAll().toStdString() + "] ";
            if (!startServer(why)) {
                *why = "openbox did not start: " + tries + *why;
                return false;
            }
        }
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
