#pragma once
// The "DSD" pane: how DSD files reach the device (PCM 88.2, PCM 176.4 or DoP),
// the warning for loudspeakers that do not take DoP, and the gain of the
// DSD-to-PCM conversion. Writes through the player's setters. Main thread.

#include <QWidget>

class QButtonGroup;
class QComboBox;

namespace quavel {

class Player;

class DsdPane : public QWidget {
    Q_OBJECT
public:
    explicit DsdPane(Player& player, QWidget* parent = nullptr);

    QButtonGroup* mode() const { return mode_; }
    QWidget* dopWarning() const { return dopWarning_; }
    QComboBox* gain() const { return gain_; }

private:
    void follow();

    Player& player_;
    QButtonGroup* mode_;
    QWidget* dopWarning_;
    QComboBox* gain_;
};

}  // namespace quavel
