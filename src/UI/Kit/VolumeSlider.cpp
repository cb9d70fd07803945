#include "UI/Kit/VolumeSlider.h"

#include "Player/VolumeState.h"

namespace quavel {

VolumeSlider::VolumeSlider(VolumeState& volume, double knob, double track, QWidget* parent)
    : GoldSlider(0, 1, knob, track, parent) {
    setValue(volume.volume());
    connect(this, &GoldSlider::valueChanged, &volume, [&volume](double v) { volume.setVolume(v); });
    connect(&volume, &VolumeState::volumeChanged, this, [this](double v) { setValue(v); });
}

}  // namespace quavel
