#include <QApplication>
#include <QGuiApplication>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Version.h"

namespace {

// Without a display there is nothing to draw on; fall back to the offscreen
// platform so the program (and its services) still start, and say so.
void chooseFallbackPlatform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr, "Quavel: no display found; starting on the offscreen platform.\n");
}

}  // namespace

int main(int argc, char** argv) {
    chooseFallbackPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quavel"));
    QApplication::setApplicationVersion(QString::fromUtf8(quavel::kVersion));
    QLabel window(QStringLiteral("Quavel %1").arg(QString::fromUtf8(quavel::kVersion)));
    window.setWindowTitle(QStringLiteral("Quavel"));
    window.resize(480, 320);
    window.show();
    return app.exec();
}
