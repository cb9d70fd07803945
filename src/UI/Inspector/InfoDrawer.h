#pragma once
// The information drawer at the bottom of the main window: a grab strip
// that resizes it (220 to 760 px, the height stored once a drag ends, not at
// every step), the tab picker, the source picker ("Sonando" or
// "Seleccionado") while an album page other than the playing album is open,
// the close button, and the pane the tab and the situation call for. A pane
// is made afresh only when another row of the choice takes over. Its host
// gives it the room it has, so that it never takes the place of what lies
// above and below it; where that room leaves the pane less than its least
// height, the pane folds away and the drawer keeps its header, saying why.
// The pickers fill the chosen segment. Main thread.

#include <QWidget>

#include <array>
#include <optional>

#include "Records/DrawerTab.h"
#include "UI/Inspector/DrawerPaneChoice.h"
#include "UI/Inspector/DrawerSources.h"
#include "UI/Kit/StateBox.h"

class QAbstractButton;
class QVBoxLayout;

namespace quavel {

class Player;
class Settings;

class InfoDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 220;
    static constexpr int kMaxHeight = 760;
    static constexpr int kDragThreshold = 10;
    // The least height a pane is shown at; with less room it folds away.
    static constexpr int kLeastPane = 120;

    InfoDrawer(Player& player, StateBox<std::optional<DrawerTab>>& tab, Settings& settings, DrawerSources sources,
               QWidget* parent = nullptr);

    // The drawer's height for a drag: the height at the press plus the upward travel, kept within the limits.
    static int dragHeight(int pressHeight, int travelUp);

    // The most height the host can give it now; its height stays within that
    // (a drag too), though never below its header.
    void setRoom(int height);
    int room() const { return room_; }

    QWidget* grabStrip() const { return grab_; }
    QAbstractButton* tabButton(DrawerTab tab) const { return tabs_.at(size_t(tab)); }
    // "Sonando" (false) and "Seleccionado" (true).
    QAbstractButton* sourceButton(bool selected) const { return sourceButtons_.at(selected ? 1 : 0); }
    bool offersSource() const;
    QAbstractButton* closeButton() const { return close_; }
    QWidget* pane() const { return pane_; }
    // Whether the pane is folded away for want of room.
    bool folded() const { return folded_; }
    const DrawerPane& paneChoice() const { return shown_; }
    bool useSelected() const { return useSelected_; }
    // The tab the picker shows (none shows "Letra").
    DrawerTab pickerTab() const;

    // Chooses the pane again (the library, the player or the navigation changed).
    void follow();

private:
    friend class DrawerGrab;
    void dragTo(int height);
    void dragEnded(int pressHeight);
    void applyHeight();

    Player& player_;
    StateBox<std::optional<DrawerTab>>& tab_;
    Settings& settings_;
    DrawerSources sources_;
    bool useSelected_ = true;
    DrawerPane shown_;
    bool hasPane_ = false;
    int height_ = kMinHeight;
    int room_ = kMaxHeight;
    bool folded_ = false;
    QWidget* noRoom_ = nullptr;
    QWidget* grab_ = nullptr;
    std::array<QAbstractButton*, 3> tabs_{};
    std::array<QAbstractButton*, 2> sourceButtons_{};
    QWidget* sourcePicker_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* pane_ = nullptr;
};

}  // namespace quavel
