#pragma once
// The program's root: the one player and library of the process (reached
// through AppPlayer and AppLibrary), its windows by identifier, its menus,
// its tray icon and the application delegate. Each time a main window is
// shown it takes the appearance, is registered with the launch card, and the
// start-up wiring runs. Main thread.

#include <QObject>

#include <functional>
#include <memory>

#include "App/AppearanceRule.h"

class QWidget;

namespace quavel {

class AppCommands;
class AppDelegate;
class AppLibrary;
class AppPlayer;
class AppServices;
class FolderPicker;
class Settings;
class SplashController;
class TrayIcon;
class WindowFrames;
class WindowRegistry;
struct PlayerScenes;

class QuavelApp : public QObject {
    Q_OBJECT
public:
    struct Parts {
        AppPlayer& player;
        AppLibrary& library;
        AppServices& services;
        Settings& settings;
        SplashController& splash;
        FolderPicker& folders;
        // Runs fn on the main thread after `seconds`.
        std::function<void(double, std::function<void()>)> after;
        std::unique_ptr<AppearanceRule> appearance;  // made from `settings` when empty
        // Whether the desktop shows tray icons; empty asks Qt.
        std::function<bool()> trayAvailable = {};
    };

    explicit QuavelApp(Parts parts, QObject* parent = nullptr);
    ~QuavelApp() override;

    // Launch: the delegate's launch sequence, then the main window.
    void start();

    // The start-up wiring, in its fixed order (also run by each main window's first show).
    void runStartupWiring();

    // Shows the main window, made anew when it was closed, and brings it
    // forward: what a later launch and the media controls' Raise ask for.
    // True when it is on screen.
    bool showMainWindow();

    WindowRegistry& windows() { return *windows_; }
    AppCommands& commands() { return *commands_; }
    AppDelegate& delegate() { return *delegate_; }
    TrayIcon& tray() { return *tray_; }

private:
    void mainWindowShown(QWidget* window);
    // The settings window's content on the process's models.
    QWidget* makeSettings(FolderPicker& folders);
    // The player windows' contents; none without a player.
    PlayerScenes playerScenes();

    AppPlayer& player_;
    AppLibrary& library_;
    AppServices& services_;
    Settings& settings_;
    SplashController& splash_;
    // Before the registry: it outlives the windows it watches.
    std::unique_ptr<WindowFrames> frames_;
    std::unique_ptr<WindowRegistry> windows_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<AppearanceRule> appearance_;
    std::unique_ptr<TrayIcon> tray_;
};

}  // namespace quavel
