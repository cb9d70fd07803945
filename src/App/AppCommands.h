#pragma once
// The menu bar's commands: the application menu (about, updates, assistant,
// phone remote, settings, quit), File (library and playlists), Playback,
// View (player windows and meters) and Help. The actions live as long as
// this object; each window adds them so their shortcuts work in every window
// of the program. Main thread.

#include <QObject>
#include <QString>

#include <map>
#include <string>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quavel {

class AppLibrary;
class AppPlayer;
class AppServices;
class FolderPicker;
class Settings;
class SplashController;
class WindowRegistry;

class AppCommands : public QObject {
    Q_OBJECT
public:
    AppCommands(AppPlayer& player, AppLibrary& library, AppServices& services, WindowRegistry& windows,
                SplashController& splash, Settings& settings, FolderPicker& folders, QObject* parent = nullptr);
    ~AppCommands() override;

    // Puts the menus in a menu bar (the main window's), each title with a
    // mnemonic (Alt and its letter open it), and makes F10 open the first.
    void fillMenuBar(QMenuBar* bar) const;
    // Makes every shortcut work while `window` is active.
    void attach(QWidget* window) const;

    // An action by its name ("togglePlay", "openTower", …); null when unknown.
    QAction* action(const std::string& name) const;
    QMenu* appMenu() const { return app_; }
    QMenu* fileMenu() const { return file_; }
    QMenu* playbackMenu() const { return playback_; }
    QMenu* viewMenu() const { return view_; }
    QMenu* helpMenu() const { return help_; }

    // Re-reads what the menus show: check marks, the paired computer's item.
    void refresh();

    // The menu actions that are not plain calls.
    void addMusicFolders();
    void toggleCassette();
    void controlOtherComputer();

private:
    QAction* add(QMenu* menu, const std::string& name, const char* spanishTitle, const QKeySequence& shortcut,
                 std::function<void()> run);
    void buildAppMenu();
    void buildFileMenu();
    void buildPlaybackMenu();
    void buildViewMenu();
    void buildHelpMenu();
    void markTitles();

    AppPlayer& player_;
    AppLibrary& library_;
    AppServices& services_;
    WindowRegistry& windows_;
    SplashController& splash_;
    Settings& settings_;
    FolderPicker& folders_;
    QMenu* app_ = nullptr;
    QMenu* file_ = nullptr;
    QMenu* playback_ = nullptr;
    QMenu* view_ = nullptr;
    QMenu* help_ = nullptr;
    std::map<std::string, QAction*> actions_;
};

}  // namespace quavel
