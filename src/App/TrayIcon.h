#pragma once
// The player's icon in the desktop's tray, present while the setting
// "menuBarIcon" is true (the default) and following it while the program runs.
// Clicking it opens the tray player panel. Desktops without a tray show
// nothing. Main thread.

#include <QObject>
#include <QPointer>

class QSystemTrayIcon;
class QWidget;

namespace quavel {

class Settings;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(Settings& settings, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the setting asks for the icon.
    bool wanted() const;
    // The icon while it is wanted, else null.
    QSystemTrayIcon* icon() const { return icon_; }
    // Opens the panel, or closes it when open.
    void togglePanel();
    QWidget* panel() const { return panel_; }

private:
    void sync();

    Settings& settings_;
    QSystemTrayIcon* icon_ = nullptr;
    QPointer<QWidget> panel_;
};

}  // namespace quavel
