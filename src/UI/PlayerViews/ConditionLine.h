#pragma once
// One line of what the player tells the listener (an output waited for, an
// error) for the player windows, whose surface is always dark: the message's
// first line in the warning colour, cut at its width (whole in its tooltip);
// hidden while nothing is told. It follows the player's changes.
// Main thread.

#include "UI/Kit/ElidedLabel.h"

namespace quavel {

class Player;

class ConditionLine : public ElidedLabel {
    Q_OBJECT
public:
    ConditionLine(Player& player, int pointSize, QWidget* parent = nullptr);

private:
    void follow();

    Player& player_;
};

}  // namespace quavel
