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

private:
    QProcess server_;
    QProcess manager_;
};

}  // namespace quavel::test
