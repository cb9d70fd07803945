#pragma once
// Seven small gold bars that dance with the output level while music plays
// and rest 5 px high otherwise; their phase is the playing position, so they
// move with each status tick and stand still while paused. Main thread.

#include <QWidget>

#include <array>
#include <vector>

namespace quavel {

class Player;

class WaveBars : public QWidget {
    Q_OBJECT
public:
    explicit WaveBars(Player& player, QWidget* parent = nullptr);

    // Bar heights, 5 … 25: the loudest peak maps −42 … 0 dB to 0 … 1, the
    // phase is `position` in seconds.
    static std::array<double, 7> heights(bool playing, const std::vector<float>& peaksDB, double position);

    QSize sizeHint() const override { return {34, 28}; }
    // How many bars the paints so far drew (for tests).
    int barsDrawn() const { return barsDrawn_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where bar `n` (0 … 6) starts, and the column it is drawn in.
    double barLeft(int n) const;
    QRect barColumn(int n) const;

    int barsDrawn_ = 0;
    std::array<long, 7> shown_{};  // the bars' heights in device pixels at the last repaint asked for
    Player& player_;
};

}  // namespace quavel
