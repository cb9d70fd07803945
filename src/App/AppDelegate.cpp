#include "App/AppDelegate.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "App/AppServices.h"
#include "UI/Shell/SplashController.h"

namespace quavel {

AppDelegate::AppDelegate(AppServices& services, SplashController& splash, After after, QObject* parent)
    : QObject(parent), services_(services), splash_(splash), after_(std::move(after)) {
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::willTerminate);
}

AppDelegate::~AppDelegate() {
    if (launched_ && qApp) qApp->removeEventFilter(this);
}

void AppDelegate::didFinishLaunching() {
    if (launched_) return;
    launched_ = true;
    splash_.present(SplashController::duration, true);
    qApp->installEventFilter(this);
    // Windows are not restored between runs here, so no phone-remote window
    // can come back on its own and there is nothing to sweep.
    after_(4.0, [this] { services_.checkUpdatesAtLaunch(); });
}

void AppDelegate::willTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (onTerminate) onTerminate();
}

bool AppDelegate::takesText(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

bool AppDelegate::isPlayPauseSpace(int key, Qt::KeyboardModifiers modifiers, const QWidget* focus) {
    if (key != Qt::Key_Space) return false;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return !takesText(focus);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // A key press reaches the window object first and then its widget; only
    // the widget's delivery counts, so one press toggles once.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The receiver is the focused widget (or the window when nothing has focus).
    if (!isPlayPauseSpace(key->key(), key->modifiers(), widget)) return false;
    if (onSpace) onSpace();
    return true;
}

}  // namespace quavel
