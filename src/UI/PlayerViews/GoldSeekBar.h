#pragma once
// The time slider of the mini player and the full player: a gold slider over
// the current track's length with the elapsed time and the total (or, with
// the times below, the remaining) time. A drag moves only the knob and the
// left time; the player seeks once, on release, when a track is loaded (also
// while paused) and is still the one the drag began on. Between drags the
// knob follows the playing position on every status tick. Main thread.

#include <QWidget>

#include <optional>

class QLabel;

namespace quavel {

class GoldSlider;
class Player;

class GoldSeekBar : public QWidget {
    Q_OBJECT
public:
    // timesBelow: the times in a row under the slider (else beside it);
    // remaining: with the times below, the right one counts down.
    GoldSeekBar(Player& player, bool remaining, bool timesBelow, QWidget* parent = nullptr);

    GoldSlider* slider() const { return slider_; }
    QString leftText() const;
    QString rightText() const;
    std::optional<double> scrub() const { return scrub_; }

private:
    void follow();
    void moved(double value);
    void ended(double value);

    Player& player_;
    bool remaining_;
    GoldSlider* slider_ = nullptr;
    QLabel* left_ = nullptr;
    QLabel* right_ = nullptr;
    std::optional<double> scrub_;
    std::optional<int> scrubIndex_;
    bool scrubPlaying_ = false;
};

}  // namespace quavel
