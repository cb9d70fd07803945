#pragma once
// The player's icon in the desktop's tray, present while the setting
// "menuBarIcon" is true (the default) and following it while the program
// runs: a loudspeaker, filled while music plays. Clicking it opens the tray
// player panel beside the icon. A desktop without a tray gets no icon and the
// program runs on without it; a tray that appears later (the panel starting
// after the program at login, or restarting) gets it then. Main thread.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "UI/Shell/TrayPlayer.h"

class QRect;
class QSize;
class QPoint;
class QSystemTrayIcon;
class QWidget;

namespace quavel {

class TrayLabel;
class Player;
class Settings;
class StatusNotifierWatch;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // player: null leaves the panel out (the icon stays in outline).
    // trayAvailable: whether the desktop shows tray icons, asked once; empty
    // follows the tray's watcher on the session bus.
    TrayIcon(Settings& settings, Player* player, TrayPlayer::Actions actions,
             std::function<bool()> trayAvailable = {}, QObject* parent = nullptr);
    // Follows `watch` for the desktop's tray.
    TrayIcon(Settings& settings, Player* player, TrayPlayer::Actions actions,
             std::unique_ptr<StatusNotifierWatch> watch, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the setting asks for the icon.
    bool wanted() const;
    // The icon while it is wanted and the desktop has a tray, else null.
    QSystemTrayIcon* icon() const { return icon_; }
    const TrayLabel& label() const { return *label_; }
    // Opens the panel, or closes it when open.
    void togglePanel();
    TrayPlayer* panel() const { return panel_; }

    // Where a panel of `panel` size goes for an icon at `icon` on a screen
    // whose free area is `screen`: beside the icon on the side facing the
    // middle of the screen (below an icon at the top), never over it, centred
    // on it and kept on the screen.
    static QPoint panelPosition(const QRect& icon, const QSize& panel, const QRect& screen);

private:
    void sync();
    // The tray came or went: a new icon registers with the new tray.
    void trayChanged();
    bool available() const;

    Settings& settings_;
    Player* player_;
    TrayPlayer::Actions actions_;
    std::function<bool()> trayAvailable_;
    std::unique_ptr<StatusNotifierWatch> watch_;
    std::unique_ptr<TrayLabel> label_;
    QSystemTrayIcon* icon_ = nullptr;
    QPointer<TrayPlayer> panel_;
};

}  // namespace quavel
