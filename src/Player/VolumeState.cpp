/*
 * Keeps the volume within 0 to 1 beside an optional decibel figure, and reports changes through
 * signals and one callback.
 */
#include "Player/VolumeState.h"

#include <algorithm>
#include <cmath>

namespace quavel {

VolumeState::VolumeState(double volume, QObject* parent)
    : QObject(parent), volume_(held(volume).value_or(1.0)) {}

std::optional<double> VolumeState::held(double volume) {
    // NaN has to be caught first, because std::clamp's comparisons would let it through.
    if (std::isnan(volume)) return std::nullopt;
    return std::clamp(volume, 0.0, 1.0);
}

double VolumeState::decibels(double volume) {
    if (volume <= 0) return -120;
    // Half volume gives about -12 dB.
    return 40 * std::log10(volume);
}

void VolumeState::setVolume(double volume) {
    const auto value = held(volume);
    if (!value) return;
    const double previous = volume_;
    volume_ = *value;
    // Emitted even for an unchanged value, so a control that asked for 1.3 while at 1 is told 1
    // again.
    emit volumeChanged(volume_);
    if (volume_ != previous && onChange_) onChange_();
}

void VolumeState::setDB(std::optional<double> db) {
    if (db == db_) return;
    db_ = db;
    emit dbChanged();
}

}  // namespace quavel
