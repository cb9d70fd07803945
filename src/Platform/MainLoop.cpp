#include "Platform/MainLoop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <exception>

namespace quavel::MainLoop {
namespace {

// No exception may leave a task into the event loop.
void runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning("MainLoop: task threw: %s", e.what());
    } catch (...) {
        qWarning("MainLoop: task threw a non-standard exception");
    }
}

}  // namespace

void post(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !fn) {
        if (!app) qWarning("MainLoop::post: no application object; task dropped");
        return;
    }
    QMetaObject::invokeMethod(app, [fn = std::move(fn)] { runGuarded(fn); }, Qt::QueuedConnection);
}

void after(double seconds, std::function<void()> fn) {
    if (!fn) return;
    double ms = std::ceil(std::max(0.0, seconds) * 1000.0);
    if (!(ms < 2.0e9)) ms = 2.0e9;  // QTimer takes an int of milliseconds
    // A timer belongs to the thread that starts it, so start it on the main thread.
    post([ms, fn = std::move(fn)]() mutable {
        QTimer::singleShot(int(ms), Qt::PreciseTimer, QCoreApplication::instance(),
                           [fn = std::move(fn)] { runGuarded(fn); });
    });
}

bool isMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace quavel::MainLoop
