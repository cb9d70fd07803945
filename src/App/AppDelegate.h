#pragma once
// The application's launch and quit behaviour: the launch card, the space bar
// as play/pause, the update check 4 s after launch, and the player's shutdown
// exactly once when the application quits (also when its last window closes).
// Main thread.

#include <QObject>

#include <functional>

class QWidget;

namespace quavel {

class AppServices;
class SplashController;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Runs fn on the main thread after `seconds`.
    using After = std::function<void(double seconds, std::function<void()> fn)>;

    AppDelegate(AppServices& services, SplashController& splash, After after, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Set by the start-up wiring; replaced each time it runs.
    std::function<void()> onTerminate;
    std::function<void()> onSpace;

    // The launch sequence: the launch card, the space-bar filter, the update check.
    void didFinishLaunching();
    // The application is quitting: onTerminate, once per process.
    void willTerminate();

    // Whether a key press delivered to `focus` is the space-bar shortcut (see eventFilter).
    static bool isPlayPauseSpace(int key, Qt::KeyboardModifiers modifiers, const QWidget* focus);
    // Widgets that take typed text keep the space.
    static bool takesText(const QWidget* widget);
    // The focused control works on Space itself: text inputs, lists in
    // dialogs, anything in a popup or a modal dialog; buttons, check and radio
    // boxes and popup buttons in dialogs, and elsewhere once the keyboard
    // moved the focus onto them (they show their focus ring then).
    static bool answersSpace(const QWidget* widget);

protected:
    // Space without Control, Alt or Meta (Shift allowed), on a widget that
    // does not answer it itself, is taken and toggles playback; before
    // the wiring has run it is swallowed without effect.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Buttons, check and radio boxes, popup buttons.
    static bool isControl(const QWidget* widget);
    // It has the focus, moved there by the keyboard: its ring shows.
    static bool keyboardOn(const QWidget* widget);
    // Outside dialogs: focus moved by the mouse or the program wears no
    // ring; a window's activation that put the focus on a control the
    // keyboard did not move to leaves the focus to the window itself.
    void followFocus(QObject* watched, Qt::FocusReason reason);

    AppServices& services_;
    SplashController& splash_;
    After after_;
    bool launched_ = false;
    bool terminated_ = false;
};

}  // namespace quavel
