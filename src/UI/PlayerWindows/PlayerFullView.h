#pragma once
// The full player window: the sidebar of sections and smart lists, the
// central area (the now-playing centre, or the library browser for a
// section), the signal-path column, the information drawer while a pane is
// chosen, and the transport bar. Always dark; never smaller than 1240 × 800
// where the screen has room for it.
//
// Only the live areas follow the 20 Hz status (the centre's seek bar, the
// column's texts when they change, the bar's level bars); the frame, the
// sidebar and the browser never repaint for it. Main thread.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Records/AppNav.h"
#include "Records/DrawerTab.h"
#include "UI/Inspector/DrawerSources.h"
#include "UI/Kit/StateBox.h"
#include "UI/Pages/PageContext.h"
#include "UI/PlayerViews/OutputPicker.h"

class QStackedWidget;

namespace quavel {

class FrameClock;
class FullPlayerBottomBar;
class FullPlayerBrowser;
class FullPlayerCentre;
class FullPlayerSidebar;
class InfoDrawer;
class Library;
class Player;
class Settings;
class SignalPathColumn;

class PlayerFullView : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        Library* library = nullptr;
        // Opens (or brings forward) a window by its identifier.
        std::function<void(const std::string& id)> openWindow;
        // Brings the program to the front.
        std::function<void()> activate;
        Settings* settings = nullptr;     // null: Settings::shared()
        ArtworkStore* covers = nullptr;   // null: the shared store
        FrameClock* frames = nullptr;     // the cassette decks'; null: the shared clock
        DrawerSources drawer;             // empty members: the shared services
        OutputPicker::Sources outputs;
        PageContext pages;                // library, player and settings are filled in
    };

    // The sections by key; "now" has none and shows the now-playing centre.
    static const std::map<std::string, SidebarItem>& items();

    PlayerFullView(Player& player, Parts parts, QWidget* parent = nullptr);

    // A sidebar row: its section, with the browser back at its root.
    void choose(const std::string& key);
    const std::string& section() const { return section_; }
    // Opens, switches or closes the information drawer.
    void toggleDrawer(DrawerTab tab);
    std::optional<DrawerTab> drawer() const { return drawer_.value(); }
    bool showsCentre() const;

    FullPlayerSidebar* sidebar() const { return sidebar_; }
    FullPlayerCentre* centre() const { return centre_; }
    FullPlayerBrowser* browser() const { return browser_; }
    SignalPathColumn* column() const { return column_; }
    FullPlayerBottomBar* bottomBar() const { return bar_; }
    InfoDrawer* infoDrawer() const { return infoDrawer_; }

    // The widgets the per-tick status may repaint.
    std::vector<QWidget*> liveWidgets() const;

    // Never smaller than this where the screen has room for it.
    static QSize designMinimum() { return {1240, 800}; }
    QSize sizeHint() const override { return {1500, 940}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void followDrawer();
    // Gives the information drawer the height the columns and the bar leave.
    void boundDrawer();

    Player& player_;
    Parts parts_;
    std::string section_ = "now";
    StateBox<std::optional<DrawerTab>> drawer_{std::nullopt};

    FullPlayerSidebar* sidebar_ = nullptr;
    QStackedWidget* central_ = nullptr;
    FullPlayerCentre* centre_ = nullptr;
    FullPlayerBrowser* browser_ = nullptr;
    SignalPathColumn* column_ = nullptr;
    InfoDrawer* infoDrawer_ = nullptr;
    QWidget* drawerSlot_ = nullptr;
    QLayout* columns_ = nullptr;
    FullPlayerBottomBar* bar_ = nullptr;
};

}  // namespace quavel
