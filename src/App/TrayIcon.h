#pragma once
// The player's icon in the desktop's tray, present while the setting
// "menuBarIcon" is true (the default) and following it while the program
// runs: a loudspeaker, filled while music plays. Clicking it opens the tray
// player panel. A desktop without a tray gets no icon and the program runs on
// without it. Main thread.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "UI/Shell/MenuBarPlayer.h"

class QSystemTrayIcon;
class QWidget;

namespace quavel {

class MenuBarIcon;
class Player;
class Settings;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // player: null leaves the panel out (the icon stays in outline).
    // trayAvailable: whether the desktop shows tray icons; empty asks Qt.
    TrayIcon(Settings& settings, Player* player, MenuBarPlayer::Actions actions,
             std::function<bool()> trayAvailable = {}, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the setting asks for the icon.
    bool wanted() const;
    // The icon while it is wanted and the desktop has a tray, else null.
    QSystemTrayIcon* icon() const { return icon_; }
    const MenuBarIcon& label() const { return *label_; }
    // Opens the panel, or closes it when open.
    void togglePanel();
    MenuBarPlayer* panel() const { return panel_; }

private:
    void sync();
    bool available() const;

    Settings& settings_;
    Player* player_;
    MenuBarPlayer::Actions actions_;
    std::function<bool()> trayAvailable_;
    std::unique_ptr<MenuBarIcon> label_;
    QSystemTrayIcon* icon_ = nullptr;
    QPointer<MenuBarPlayer> panel_;
};

}  // namespace quavel
