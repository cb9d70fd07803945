#pragma once
// A turn of the mouse wheel over a widget, delivered as the window system
// delivers it: to the widget's window at the pointer, which hands it to the
// widget under the pointer and on to its parents while none of them takes it.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace quavel::test {

// `angle` in eighths of a degree: 120 is one notch up (away from the hand),
// −120 one notch down; a sideways wheel turns x (positive: to the left).
inline void turnWheel(QWidget& over, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* top = over.window();
    QWheelEvent event(over.mapTo(top, at), over.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Not sendEvent: it would mark the event as the program's own, and the
    // toolkit hands such an event to no parent of the widget under the pointer.
    QCoreApplication::instance()->notify(top->windowHandle(), &event);
}

inline void turnWheel(QWidget& over, QPoint at, int angle) { turnWheel(over, at, QPoint(0, angle)); }

}  // namespace quavel::test
