#include "App/AppDelegate.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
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

bool AppDelegate::isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w);
}

bool AppDelegate::keyboardOn(const QWidget* w) {
    return w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool AppDelegate::answersSpace(const QWidget* w) {
    if (!w) return false;
    if (takesText(w)) return true;
    const QWidget* window = w->window();
    // A popup (a completer's suggestions, a combo box's list, a menu) and a
    // modal dialog own their keys.
    if (window->windowType() == Qt::Popup || window->isModal()) return true;
    // Buttons, check boxes, radio buttons and popup buttons press on Space,
    // as on the rest of the desktop; outside dialogs only once the keyboard
    // moved the focus onto them, and so shows their ring.
    if (isControl(w)) return qobject_cast<const QDialog*>(window) || keyboardOn(w);
    // A list in a dialog picks its row; the library's tables keep the play key.
    return qobject_cast<const QAbstractItemView*>(w) && qobject_cast<const QDialog*>(window);
}

bool AppDelegate::isPlayPauseSpace(int key, Qt::KeyboardModifiers modifiers, const QWidget* focus) {
    if (key != Qt::Key_Space) return false;
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return !answersSpace(focus);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        // Where Space is the play key, a click leaves a button or popup
        // button without the focus, so Space after a click on "Shuffle" still
        // pauses; Tab reaches the control, and then Space works it.
        auto* control = qobject_cast<QWidget*>(watched);
        const auto* combo = qobject_cast<const QComboBox*>(watched);
        if ((qobject_cast<QAbstractButton*>(watched) || (combo && !combo->isEditable())) &&
            (control->focusPolicy() & Qt::ClickFocus) && !qobject_cast<QDialog*>(control->window()))
            control->setFocusPolicy(Qt::TabFocus);
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        followFocus(watched, static_cast<QFocusEvent*>(event)->reason());
        return false;
    }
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

void AppDelegate::followFocus(QObject* watched, Qt::FocusReason reason) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return;
    QWidget* window = widget->window();
    if (qobject_cast<QDialog*>(window) || window->windowType() == Qt::Popup) return;
    // Moved by the mouse or by the program, the focus shows no ring, and a
    // control it lands on leaves Space to play and pause, until the
    // keyboard moves it again. (The toolkit keeps the keyboard's mark on the
    // window for good once Tab was pressed in it.)
    if (reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason) {
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        return;
    }
    // A window activated with nothing focused gives the focus to its first
    // control, here a toolbar button, say. The window itself takes it
    // instead, where Space plays and pauses and Tab reaches that first
    // control; a control the keyboard moved to keeps it.
    if (reason != Qt::ActiveWindowFocusReason || !isControl(widget) || keyboardOn(widget)) return;
    // After the activation under way has ended.
    QMetaObject::invokeMethod(
        window,
        [window, control = QPointer<QWidget>(widget)] {
            if (control && control->hasFocus() && !keyboardOn(control)) window->setFocus(Qt::ActiveWindowFocusReason);
        },
        Qt::QueuedConnection);
}

}  // namespace quavel
