#include "UI/Meters/OnScreen.h"

#include <QEvent>
#include <QWidget>

#include "UI/Kit/WindowCover.h"

namespace quavel {

OnScreen::OnScreen(QWidget* view) : QObject(view), view_(view) {
    view_->installEventFilter(this);
    watchWindow();
    connect(&WindowCover::shared(), &WindowCover::changed, this, [this](QWidget* window) {
        if (window == window_) check();
    });
    on_ = shown();
}

bool OnScreen::shown() const {
    const QWidget* window = view_->window();
    return view_->isVisible() && !window->isMinimized() && !WindowCover::shared().covered(window);
}

void OnScreen::watchWindow() {
    QWidget* window = view_->window();
    if (window == window_) return;
    if (window_ && window_ != view_) window_->removeEventFilter(this);
    window_ = window;
    if (window != view_) window->installEventFilter(this);
}

void OnScreen::check() {
    const bool on = shown();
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
    case QEvent::WindowStateChange: check(); break;
    default: break;
    }
    return false;
}

}  // namespace quavel
