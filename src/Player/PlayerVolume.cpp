// The volume of Player in its three modes, and the output route's commands
// that the player passes on.

#include <QPointer>

#include <cmath>

#include "Engine/DeviceBackend.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Platform/MainLoop.h"

namespace quavel {

namespace {

constexpr double kVolumeTolerance = 0.001;

}  // namespace

std::optional<AudioDevice> Player::currentDevice() const { return route_.currentDevice(); }
bool Player::hasHardwareVolume() { return route_.hasHardwareVolume(); }
void Player::refreshDevices() { route_.refreshDevices(); }
void Player::devicesChanged() { route_.devicesChanged(); }
void Player::setDeviceUID(const std::string& uid) { route_.choose(uid); }
void Player::startNetwork(const NetworkDevice& device) { route_.startNetwork(device); }
void Player::startAirPlay() { route_.startAirPlay(); }
void Player::stopAirPlay() { route_.stopAirPlay(); }
bool Player::onAirPlay() const { return route_.onAirPlay(); }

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
        volumeWriter_.set(device->id, float(v), [self](std::optional<double> db) {
            MainLoop::post([self, db] {
                if (self) self->vol_.setDB(db);
            });
        });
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
    const auto device = currentDevice();
    if (playback_.volumeMode == VolumeMode::device && device) {
        std::optional<float> hw;
        const auto elements = backend_.volumeElements(device->id);
        if (!elements.empty()) hw = backend_.readVolume(device->id, elements.front()).value_or(0.0f);
        if (hw && std::abs(double(*hw) - vol_.volume()) > kVolumeTolerance) vol_.setVolume(*hw);
    }
    applyVolume();
}

void Player::saveVolumeSoon() {
    volumeSave_.arm();
}

}  // namespace quavel
