/*
 * Asks the running Qt application for its X11 interface and hands out that interface's connection,
 * else null.
 */
#include "UI/Kit/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace quavel {

void* x11Connection() {
#if QT_CONFIG(xcb)
    // Null before the application object is made, and where Qt runs on another platform than xcb.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
#endif
    return nullptr;
}

}  // namespace quavel
