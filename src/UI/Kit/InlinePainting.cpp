#include "UI/Kit/InlinePainting.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<const QThread*> gGuiThread{nullptr};
std::atomic<const QThreadPool*> gGlobalPool{nullptr};

using Contains = bool (*)(const QThreadPool*, const QThread*);
constexpr const char* kContains = "_ZNK11QThreadPool8containsEPK7QThread";

// Qt's own answer: the definition after this program's, in Qt's core library.
Contains qtContains() {
    static const Contains f = reinterpret_cast<Contains>(dlsym(RTLD_NEXT, kContains));
    return f;
}

}  // namespace

// Defined in the program, this is the definition Qt's libraries call: the
// question the painter asks before it hands out slices.
bool QThreadPool::contains(const QThread* thread) const {
    if (thread && this == gGlobalPool.load(std::memory_order_relaxed) &&
        thread == gGuiThread.load(std::memory_order_relaxed))
        return true;
    const Contains f = qtContains();
    // Without Qt's answer, "yes" is the one that cannot deadlock: a caller
    // that is told so does the work itself instead of waiting for the pool.
    return !f || f(this, thread);
}

namespace quavel::InlinePainting {

bool install() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QThreadPool* pool = QThreadPool::globalInstance();
    gGlobalPool.store(pool, std::memory_order_relaxed);
    gGuiThread.store(app->thread(), std::memory_order_relaxed);
    if (!qtContains()) return false;
    // The definition Qt's libraries are bound to is the first one the
    // dynamic linker finds: asked through it, only this program's answers
    // "yes" for the GUI thread.
    const auto reached = reinterpret_cast<Contains>(dlsym(RTLD_DEFAULT, kContains));
    return reached && reached(pool, app->thread());
}

}  // namespace quavel::InlinePainting
