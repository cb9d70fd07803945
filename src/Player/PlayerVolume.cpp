// The volume of Player in its three modes, and the output route's commands
// that the player passes on.

#include <QPointer>

#include <cmath>

#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Platform/MainLoop.h"

namespace quavel {

namespace {

constexpr double kVolumeTolerance = 0.001;

}  // namespace

std::optional<AudioDevice> Player::currentDevice() const { return route_.currentDevice(); }
bool Player::hasHardwareVolume() const { return route_.hasHardwareVolume(); }
void Player::refreshDevices() { route_.refreshDevices(); }
void Player::devicesChanged() { route_.devicesChanged(); }
void Player::setDeviceUID(const std::string& uid) { route_.choose(uid); }
void Player::startNetwork(const NetworkDevice& device) { route_.startNetwork(device); }
void Player::startAirPlay() { route_.startAirPlay(); }
void Player::stopAirPlay() { route_.stopAirPlay(); }
bool Player::onAirPlay() const { return route_.onAirPlay(); }

// The engine gets the device before the configuration, and the volume comes last because it
// depends on which device is current.
void Player::deviceSwitched(const std::optional<AudioDevice>& chosen) {
    save();
    engine_->chooseDevice(chosen);
    pushConfig();
    refreshVolume();
}

void Player::setVolume(double volume) {
    vol_.setVolume(volume);
}

void Player::applyVolume() {
    const double v = vol_.volume();
    if (route_.renderer()) {
        route_.renderer()->setVolume(VolumeState::gain(v));
        vol_.setDB(VolumeState::decibels(v));
        return;
    }
    const auto device = currentDevice();
    if (playback_.volumeMode == VolumeMode::device && device && hasHardwareVolume()) {
        QPointer<Player> self(this);
        // The decibels arrive later through the main loop; by then the Player may be gone, in
        // which case the QPointer is null and the answer is dropped.
        volumeWriter_.set(device->id, float(v), [self](std::optional<double> db) {
            MainLoop::post([self, db] {
                if (self) self->vol_.setDB(db);
            });
        });
        // The hardware control already attenuates, so the engine stays at full gain; otherwise the
        // volume would be reduced twice.
        engine_->setVolume(1.0f, true);
        return;
    }
    if (playback_.volumeMode == VolumeMode::fixed) {
        engine_->setVolume(1.0f, true);
        vol_.setDB(0.0);
        return;
    }
    engine_->setVolume(float(VolumeState::gain(v)), false);
    vol_.setDB(VolumeState::decibels(v));
}

void Player::refreshVolume() {
    askVolumeControl(true);
    // Meanwhile the volume goes on as the control was last known (in software while unknown).
    applyVolume();
}

// Reads the control without waiting for it: the answer reaches volumeControlRead through the main
// loop. The device id travels along because another device may be current by then.
void Player::askVolumeControl(bool adopt) {
    const auto device = currentDevice();
    if (!device) return;
    QPointer<Player> self(this);
    // Remembers the volume at the time of asking, so that a change made during the read can be
    // recognised. Empty means the level must not be adopted.
    const std::optional<double> asked = adopt ? std::optional(vol_.volume()) : std::nullopt;
    volumeWriter_.read(device->id, [self, id = device->id, asked](std::optional<float> level) {
        MainLoop::post([self, id, level, asked] {
            if (self) self->volumeControlRead(id, level, asked);
        });
    });
}

void Player::volumeControlRead(uint32_t device, std::optional<float> level, std::optional<double> asked) {
    const bool had = route_.hasHardwareVolume();
    // Recorded even if the device is no longer current. An empty level marks it as having no
    // hardware control, so applyVolume uses the engine instead.
    route_.knowHardwareVolume(device, level.has_value());
    const auto now = currentDevice();
    if (!now || now->id != device) return;
    // The device's own level is what the control shows, unless the control
    // moved while it was read: that move went to the device after the read.
    const bool adopt = playback_.volumeMode == VolumeMode::device && level && asked && vol_.volume() == *asked &&
                       std::abs(double(*level) - vol_.volume()) > kVolumeTolerance;
    // If 0.5 was asked and the device reports 0.8, 0.8 is adopted. If the user has moved to 0.6
    // meanwhile, 0.6 stays and is applied below.
    if (adopt) vol_.setVolume(*level);
    // A read made without adopting has nothing to apply unless it changed whether a hardware
    // control is known.
    if (!adopt && had == route_.hasHardwareVolume() && !asked) return;
    applyVolume();
    emit changed();
}

void Player::saveVolumeSoon() {
    volumeSave_.arm();
}

}  // namespace quavel
