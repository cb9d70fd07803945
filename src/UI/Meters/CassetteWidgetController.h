#pragma once
// The desktop cassette widget. Not available in this build yet: there is never
// a panel, and show() creates none and stores nothing.

class QWidget;

namespace quavel {

class Player;

class CassetteWidgetController {
public:
    static CassetteWidgetController& shared();

    // The widget's panel: none.
    QWidget* panel() const { return nullptr; }
    Player* player() const { return player_; }
    // Weak: the controller never owns the player.
    void setPlayer(Player* player) { player_ = player; }
    void show() {}

private:
    Player* player_ = nullptr;
};

}  // namespace quavel
