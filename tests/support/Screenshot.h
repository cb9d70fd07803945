#pragma once
// Saves what a widget draws as a PNG under <build>/screenshots, so a person can
// look at it after the test run. Header-only: for test programs with widgets.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace quavel::test {

// Grabs `widget` (shown or not) into <build>/screenshots/<name>.png; returns the
// file's path, or "" when it could not be written.
inline QString saveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = QStringLiteral(QUAVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget.ensurePolished();
    if (!widget.layout() && widget.size().isEmpty()) widget.resize(widget.sizeHint());
    return widget.grab().save(path) ? path : QString();
}

}  // namespace quavel::test
