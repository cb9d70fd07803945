#pragma once
// An X server of the test's own (Xvfb, 1366 × 768), with a window manager
// (openbox) when asked. Its socket folder is a fresh tmpfs in the test's
// mount namespace and its abstract socket lives in the test's network
// namespace, so it takes no lock in the shared /tmp and meets no other
// display, and it ends with them: the test runs in namespaces of its own
// (ctest starts the end-to-end programs so, and `onADisplay` its children).
// The one way tests start an X server.

#include <QProcess>
#include <QString>

#include <string>

namespace quavel::test {

class PrivateDisplay {
public:
    // Starts the server and sets DISPLAY for the tools that look at it
    // (xdotool); with a window manager, returns once it manages windows.
    // On failure *why says what went wrong.
    bool start(std::string* why, bool windowManager = false);
    ~PrivateDisplay();
    static QString name() { return QStringLiteral(":7"); }
    // Makes `window` (an X window id) active and returns once it holds the
    // keyboard's focus, so that keys typed next reach it: the window manager
    // names a window active as it offers it the focus, which the program then
    // takes when it gets round to it. False when that does not come within 30 s.
    static bool activate(const std::string& window);

private:
    bool startServer(std::string* why);

    QProcess server_;
    QProcess manager_;
};

}  // namespace quavel::test
