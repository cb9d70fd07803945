#include "UI/Kit/WindowCover.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>

#include "Platform/X11Visibility.h"

namespace quavel {

namespace {

void* x11Connection() {
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->connection();
#endif
    return nullptr;
}

}  // namespace

WindowCover& WindowCover::shared() {
    static WindowCover* cover = new WindowCover;
    return *cover;
}

WindowCover::WindowCover() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        if (x11Connection()) app->installNativeEventFilter(this);
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) watch(window);
}

bool WindowCover::covered(const QWidget* window) const {
    return std::any_of(covered_.begin(), covered_.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}

void WindowCover::watch(QWidget* window) {
    if (void* connection = x11Connection(); connection && window->internalWinId())
        X11Visibility::watch(connection, uint32_t(window->internalWinId()));
}

void WindowCover::report(QWidget* window, bool covered) {
    std::erase_if(covered_, [](const QPointer<QWidget>& w) { return !w; });
    if (!window || covered == this->covered(window)) return;
    if (covered) {
        covered_.emplace_back(window);
    } else {
        std::erase_if(covered_, [window](const QPointer<QWidget>& w) { return w == window; });
        // What it was asked to show meanwhile is painted with the rest: whole, now.
        window->update();
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    emit changed(window, covered);
}

bool WindowCover::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::UpdateRequest && type != QEvent::Show && type != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    if (type == QEvent::Show) watch(widget);
    if (type == QEvent::Hide && covered(widget)) {
        std::erase_if(covered_, [widget](const QPointer<QWidget>& w) { return !w || w == widget; });
        // The request held back is answered (a hidden window paints nothing), or Qt would never ask again.
        QCoreApplication::postEvent(widget, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    // Held back while covered: Qt asks once and waits, and the window is asked again when it shows.
    return type == QEvent::UpdateRequest && covered(widget);
}

bool WindowCover::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const std::optional<X11Visibility::Report> r = X11Visibility::read(message);
    if (!r) return false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->internalWinId() == WId(r->window)) report(window, r->covered);
    return false;
}

}  // namespace quavel
