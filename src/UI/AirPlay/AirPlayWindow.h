#pragma once
// The AirPlay window: sends playback to an AirPlay speaker and brings it
// back to this computer's output. While a renderer is active it shows the
// speaker picker and the way back; otherwise where Quavel sounds now (or will,
// while nothing sounds) and the button that moves it to AirPlay (or why it did not move: no speaker). On
// opening it has the sound server look for AirPlay speakers, and says so when
// the server cannot. It keeps one width in both layouts and redraws whenever
// the player publishes a change. Main thread.

#include <QWidget>

#include "UI/AirPlay/AirPlaySpeakerPicker.h"

class QLabel;
class QPushButton;

namespace quavel {

class Player;

class AirPlayWindow : public QWidget {
    Q_OBJECT
public:
    // Empty `speakers` members: the sound server's sinks, and the choice
    // kept in the "airplay.sink" setting and given to the AirPlay renderer.
    explicit AirPlayWindow(Player& player, AirPlaySpeakerPicker::Speakers speakers = {}, QWidget* parent = nullptr);

    static constexpr int kWidth = 440;

    bool showsActive() const;
    AirPlaySpeakerPicker* picker() const { return picker_; }
    QPushButton* moveButton() const { return move_; }
    QPushButton* backButton() const { return back_; }

signals:
    // The sound server has answered whether it can look for speakers.
    void discovered();

private:
    void refresh();
    QString outputName() const;

    Player& player_;
    QWidget* active_;
    QWidget* idle_;
    QWidget* activeMark_;
    QLabel* soundingAt_;
    QLabel* refused_;         // why "Pasar a AirPlay" did not move the music
    QLabel* noDiscovery_;     // why the sound server cannot look for speakers
    AirPlaySpeakerPicker* picker_;
    QPushButton* move_;
    QPushButton* back_;
};

}  // namespace quavel
