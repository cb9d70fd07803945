/*
 * Events of the view and its window, and WindowCover's signals, all lead to check(). It recomputes
 * the visible region, repaints what was gained, and emits changed() only when the region turns
 * empty or stops being so. watchWindow() moves the event filter along with the view.
 */
#include "UI/Meters/OnScreen.h"

#include <QEvent>
#include <QWidget>

#include <utility>

#include "UI/Kit/WindowCover.h"

namespace quavel {

OnScreen::OnScreen(QWidget* view) : QObject(view), view_(view) {
    view_->installEventFilter(this);
    watchWindow();
    connect(&WindowCover::shared(), &WindowCover::changed, this, [this](QWidget* window) {
        if (window == window_) check();
    });
    connect(&WindowCover::shared(), &WindowCover::arranged, this, &OnScreen::check);
    // No slot can be connected to changed() yet, so the starting state is read from value().
    check();
}

void OnScreen::watchWindow() {
    QWidget* window = view_->window();
    if (window == window_) return;
    // A view that is its own window keeps the constructor's filter.
    if (window_ && window_ != view_) window_->removeEventFilter(this);
    window_ = window;
    if (window != view_) window->installEventFilter(this);
}

void OnScreen::check() {
    const bool visible = view_->isVisible() && !view_->window()->isMinimized();
    QRegion shown = visible ? WindowCover::shared().shownPart(view_) : QRegion();
    // What moved while it lay under other windows was not painted there.
    if (const QRegion anew = shown - shown_; !anew.isEmpty()) {
        view_->update(anew);
        // The search is recursive, hence mapTo(): for a descendant at (10, 20) in the view, point
        // (15, 25) becomes (5, 5).
        for (QWidget* child : view_->findChildren<QWidget*>())
            child->update(anew.translated(-child->mapTo(view_, QPoint(0, 0))) & child->rect());
    }
    shown_ = std::move(shown);
    const bool on = !shown_.isEmpty();
    if (on == on_) return;
    on_ = on;
    emit changed(on);
}

bool OnScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == view_) watchWindow();
        check();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange: check(); break;
    default: break;
    }
    return false;
}

}  // namespace quavel
