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
// −120 one notch down.
inline void turnWheel(QWidget& over, QPoint at, int angle) {
    QWidget* top = over.window();
    QWheelEvent event(over.mapTo(top, at), over.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::sendEvent(top->windowHandle(), &event);
}

}  // namespace quavel::test
