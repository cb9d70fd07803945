#pragma once
// The gold volume slider bound to the player's one volume control: what the
// user does with it writes VolumeState's volume (the player applies and
// stores it), and the knob follows the volume whoever changes it. It handles
// the pointer as the desktop's sliders do: a press on the knob drags it from
// where it was held (the value does not jump to the pointer); a press beside
// it moves a page (10 %) towards the pointer, and again while held until the
// knob has passed it; the middle button sets the value under the pointer.
// Each wheel notch moves it one whole percent, up to exactly 100 % at the end
// of the track. It does not look at the volume mode; callers disable it in
// fixed mode. Main thread.

#include <QTimer>

#include <optional>

#include "UI/Kit/GoldSlider.h"

namespace quavel {

class VolumeState;

class VolumeSlider : public GoldSlider {
    Q_OBJECT
public:
    // A press beside the knob moves this much towards the pointer.
    static constexpr double kPageStep = 0.10;

    // The now-playing bar uses knob 12, track 3.
    VolumeSlider(VolumeState& volume, double knob, double track, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // One page towards the value pressed beside the knob; false once the knob got there.
    bool pageTowardsPress();

    // While the knob is dragged: the pointer's distance from the knob's centre when pressed.
    std::optional<double> grab_;
    double pressedValue_ = 0;
    QTimer repeat_;
    int wheelAngle_ = 0;  // eighths of a degree not yet turned into a step
};

}  // namespace quavel
