#include "UI/Kit/InlinePainting.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<const QThread*> gGuiThread{nullptr};

// Qt's own answer, for every other thread.
using Contains = bool (*)(const QThreadPool*, const QThread*);
Contains qtContains() {
    static const Contains f =
        reinterpret_cast<Contains>(dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread"));
    return f;
}

}  // namespace

// Defined in the program, this is the definition Qt's libraries call: the
// question the painter asks before it hands out slices.
bool QThreadPool::contains(const QThread* thread) const {
    if (thread && thread == gGuiThread.load(std::memory_order_relaxed)) return true;
    const Contains f = qtContains();
    return f && f(this, thread);
}

namespace quavel::InlinePainting {

bool install() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || !qtContains()) return false;
    gGuiThread.store(app->thread(), std::memory_order_relaxed);
    return QThreadPool::globalInstance()->contains(app->thread());
}

}  // namespace quavel::InlinePainting
