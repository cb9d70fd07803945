#pragma once
// The large round gold play/pause button of the player windows, drawn by
// hand: a gold ring lit from above, a brushed face with fine grooves like a
// record's, and a dark play triangle or pause bars. It plays or pauses the
// player and follows its published state; only the disc answers clicks.
// Main thread.

#include <QAbstractButton>

#include <vector>

namespace quavel {

class Player;

class GoldPlayButton : public QAbstractButton {
    Q_OBJECT
public:
    // size: the disc's diameter.
    GoldPlayButton(Player& player, double size, QWidget* parent = nullptr);

    bool showsPause() const { return playing_; }
    // The radii of the face's grooves for a face of radius r.
    static std::vector<double> grooveRadii(double r);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void follow();
    QRectF disc() const;

    Player& player_;
    double size_;
    bool playing_ = false;
};

}  // namespace quavel
