#include "UI/Kit/WindowCover.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "Platform/X11Visibility.h"
#include "UI/Kit/X11Connection.h"

namespace quavel {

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
    connect(this, &WindowCover::arranged, this, &WindowCover::rehold);
    connect(this, &WindowCover::changed, this, &WindowCover::rehold);
}

bool WindowCover::covered(const QWidget* window) const {
    return std::any_of(covered_.begin(), covered_.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}

QRegion WindowCover::shownPart(const QWidget* view) const {
    const QWidget* window = view->window();
    if (covered(window)) return {};
    QRegion shown(view->rect());
    const auto at = std::find(stack_.begin(), stack_.end(), window);
    if (at == stack_.end()) return shown;
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    for (auto above = at + 1; above != stack_.end() && !shown.isEmpty(); ++above) {
        const QWidget* w = *above;
        // A window that lets what is beneath show through covers nothing.
        if (w && w->isVisible() && !w->isMinimized() && !w->testAttribute(Qt::WA_TranslucentBackground) &&
            w->windowOpacity() >= 1.0)
            shown -= w->frameGeometry().translated(-origin);
    }
    return shown;
}

void WindowCover::once(bool& pending, void (WindowCover::*work)()) {
    if (std::exchange(pending, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, &pending, work] {
            pending = false;
            (this->*work)();
        },
        Qt::QueuedConnection);
}

void WindowCover::restack() { once(restacking_, &WindowCover::readStack); }

void WindowCover::readStack() {
    std::vector<QPointer<QWidget>> stack;
    if (void* connection = x11Connection()) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const uint32_t id : X11Visibility::stacking(connection))
            for (QWidget* window : windows)
                if (window->isVisible() && window->internalWinId() == WId(id)) stack.emplace_back(window);
    }
    stack_ = std::move(stack);
    emit arranged();
}

void WindowCover::rehold() { once(reholding_, &WindowCover::holdAll); }

void WindowCover::holdAll() {
    for (QWidget* window : QApplication::topLevelWidgets()) holdUnder(window);
    std::erase_if(held_, [](const QPointer<QWidget>& w) { return !w; });
}

void WindowCover::holdUnder(QWidget* window) {
    // A window covered whole is held back as a whole; one not shown paints nothing.
    if (!window->isVisible() || window->isMinimized() || covered(window)) return;
    if (shownPart(window) == QRegion(window->rect())) return release(window);
    // What shows again is painted whole, now.
    std::erase_if(held_, [&](const QPointer<QWidget>& w) {
        if (!w || w->window() != window) return false;
        if (w->isVisible() && shownPart(w).isEmpty()) return false;
        w->setUpdatesEnabled(true);
        return true;
    });
    std::vector<QWidget*> next;
    auto children = [&next](const QWidget* parent) {
        for (QObject* child : parent->children())
            if (child->isWidgetType()) next.push_back(static_cast<QWidget*>(child));
    };
    children(window);
    while (!next.empty()) {
        QWidget* w = next.back();
        next.pop_back();
        if (w->isWindow() || !w->isVisible() || !w->updatesEnabled()) continue;
        if (!shownPart(w).isEmpty()) {
            children(w);
        } else {
            w->setUpdatesEnabled(false);
            held_.emplace_back(w);
        }
    }
}

void WindowCover::release(QWidget* window) {
    std::erase_if(held_, [window](const QPointer<QWidget>& w) {
        if (w && w->window() != window) return false;
        if (w) w->setUpdatesEnabled(true);
        return true;
    });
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
    // Exposed: what of it was held is painted with the rest, before the report is answered.
    if (type == QEvent::Expose && watched->isWindowType() && static_cast<QWindow*>(watched)->isExposed() &&
        !held_.empty()) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == watched) release(window);
        rehold();
        return false;
    }
    if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType() &&
        !static_cast<QWidget*>(watched)->isWindow()) {
        // Laid out anew inside a window others lie over: what of it shows may have changed.
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!stack_.empty() && stack_.back() != window &&
            std::find(stack_.begin(), stack_.end(), window) != stack_.end())
            rehold();
        return false;
    }
    const bool arranging = type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move ||
                           type == QEvent::Resize || type == QEvent::WindowStateChange ||
                           type == QEvent::WindowActivate;
    if (type != QEvent::UpdateRequest && !arranging) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow()) return false;
    if (type == QEvent::Show) watch(widget);
    if (arranging) restack();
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
    if (X11Visibility::restacked(x11Connection(), message)) restack();
    const std::optional<X11Visibility::Report> r = X11Visibility::read(message);
    if (!r) return false;
    restack();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->internalWinId() == WId(r->window)) report(window, r->covered);
    return false;
}

}  // namespace quavel
