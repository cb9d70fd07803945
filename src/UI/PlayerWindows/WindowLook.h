#pragma once
// Small palette steps the player windows repeat. Main thread.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace quavel::WindowLook {

// The widget's text in `color`.
inline void tint(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}

// The widget fills its own background in `color`, so repainting it never
// repaints what lies behind it: for live widgets on a flat surface.
inline void fillOwnBackground(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

}  // namespace quavel::WindowLook
