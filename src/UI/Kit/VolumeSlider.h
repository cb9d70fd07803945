#pragma once
// The gold volume slider bound to the player's one volume control: each
// movement of a drag writes VolumeState's volume (the player applies and
// stores it), and the knob follows the volume whoever changes it. It does not
// look at the volume mode; callers disable it in fixed mode. Main thread.

#include "UI/Kit/GoldSlider.h"

namespace quavel {

class VolumeState;

class VolumeSlider : public GoldSlider {
    Q_OBJECT
public:
    // The now-playing bar uses knob 12, track 3.
    VolumeSlider(VolumeState& volume, double knob, double track, QWidget* parent = nullptr);
};

}  // namespace quavel
