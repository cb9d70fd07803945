// Output devices and volume of Player: the device list, the start-up choice,
// following the system's changes (pause on loss, resume on return), and the
// volume modes.

#include <QPointer>

#include <algorithm>

#include "Engine/DeviceBackend.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Platform/Clock.h"
#include "Platform/MainLoop.h"
#include "Platform/Settings.h"
#include "Platform/Text.h"

namespace quavel {

namespace {

// The device to return to. While a fallback is in use it can differ from playback_.deviceUID,
// which names the device chosen now.
const char* const kPreferredKey = "preferredDeviceUID";
// The sound server's shared device is what this system calls its default output.
const char* const kSystemDefaultUID = "default";
// A level read back as a float need not equal the double it came from: float(0.7) is off by about
// 1e-8, far below this, so rounding alone does not count as a change.
constexpr double kVolumeTolerance = 0.001;

}  // namespace

// The chosen uid may name a device that is gone. The result is then empty, which is how
// devicesChanged notices a loss.
std::optional<AudioDevice> Player::currentDevice() const {
    for (const AudioDevice& d : devices_)
        if (d.uid == playback_.deviceUID) return d;
    return std::nullopt;
}

std::string Player::preferredUID() const {
    return settings_.string(kPreferredKey).value_or(playback_.deviceUID);
}

void Player::refreshDevices() {
    // The cached answers belong to the old list, so hasHardwareVolume must ask the backend again
    // after a refresh.
    hwVolumeCache_.clear();
    std::vector<AudioDevice> list = backend_.outputDevices();
    // Collated in the interface's language: the process locale may be POSIX,
    // whose collation puts every capital before every small letter.
    const std::string& language = Loc::language();
    std::stable_sort(list.begin(), list.end(), [&](const AudioDevice& a, const AudioDevice& b) {
        return Text::localizedCaseInsensitiveCompare(a.name, b.name, language) < 0;
    });
    devices_ = std::move(list);
    emit changed();
}

void Player::chooseDeviceAtStartup() {
    refreshDevices();
    // A device in use without a stored preference becomes the preference, before a fallback can
    // replace it.
    if (!settings_.value(kPreferredKey) && !playback_.deviceUID.empty()) settings_.set(kPreferredKey, playback_.deviceUID);
    const bool preferredPresent = std::any_of(devices_.begin(), devices_.end(),
                                              [&](const AudioDevice& d) { return d.uid == preferredUID(); });
    if (preferredPresent && !playback_.deviceUID.empty()) {
        if (playback_.deviceUID != preferredUID()) setDeviceUID(preferredUID());
        return;
    }
    // Set before the switch, this keeps deviceUIDChanged from overwriting the preference. With
    // "usb1" preferred but absent and "default" listed, "default" is used, the key stays "usb1"
    // and the flag stays true. With nothing stored the flag is false, and the fallback itself
    // becomes the preference.
    autoFallback_ = settings_.value(kPreferredKey).has_value();
    std::string uid;
    auto fallback = std::find_if(devices_.begin(), devices_.end(),
                                 [](const AudioDevice& d) { return d.uid == kSystemDefaultUID; });
    if (fallback != devices_.end())
        uid = fallback->uid;
    else if (!devices_.empty())
        uid = devices_.front().uid;
    setDeviceUID(uid);
    // The fallback can turn out to be the preferred device, when that one is present but
    // playback_.deviceUID was empty; there is then nothing to return to.
    if (autoFallback_) autoFallback_ = playback_.deviceUID != preferredUID();
}

void Player::setDeviceUID(const std::string& uid) {
    const std::string old = playback_.deviceUID;
    playback_.deviceUID = uid;
    emit changed();
    deviceUIDChanged(old);
}

void Player::deviceUIDChanged(const std::string& old) {
    // Moving to another device gives up the wait for a lost one, so its return no longer resumes
    // playback. Setting the same uid again keeps the wait.
    if (playback_.deviceUID != old) waitingDevice_.reset();
    if (!autoFallback_) settings_.set(kPreferredKey, playback_.deviceUID);
    // Choosing a local device ends external output, a connection still under
    // way included (it would take over afterwards). It ends before the local
    // device's volume is read and applied, which would otherwise go to the
    // outgoing renderer.
    const bool external = renderer_ || connectingNetwork_;
    const std::optional<CoreStatus> carried = external ? detachExternal() : std::nullopt;
    save();
    pushConfig();
    refreshVolume();
    if (external) resumeLocally(carried);
}

void Player::devicesChanged() {
    // Must be taken before the refresh replaces the list: a lost device's name and uid cannot be
    // looked up afterwards.
    const std::optional<AudioDevice> old = currentDevice();
    refreshDevices();

    const CoreStatus& shown = live_.status();
    // The return to the preferred device happens only while local output is stopped or paused, so
    // music playing on the fallback is not moved.
    if (autoFallback_ && !renderer_ && !connectingNetwork_ && (!shown.playing || shown.paused)) {
        const std::string preferred = preferredUID();
        if (std::any_of(devices_.begin(), devices_.end(), [&](const AudioDevice& d) { return d.uid == preferred; })) {
            // While the flag is set, the switch leaves the stored key alone. It is cleared
            // afterwards so that the next choice is stored as the preference.
            autoFallback_ = true;
            setDeviceUID(preferred);
            autoFallback_ = false;
        }
    }

    const std::optional<AudioDevice> now = currentDevice();
    if (old && !now && !renderer_ && shown.playing) {
        // Read before the stop is sent, because the resume point needs the index and position
        // playback had reached.
        const CoreStatus st = engine_->status();
        playQueue_.outputStopped();
        engine_->send(CoreCommand::stop());
        wakeTick();
        // Steps back a little, but not past the start: a position below kDeviceStepBackSeconds
        // gives 0.
        if (st.index) playQueue_.setResumePoint(std::pair{*st.index, std::max(st.position - kDeviceStepBackSeconds, 0.0)});
        // Only music that was sounding may resume by itself; a paused track keeps its resume point
        // but waits for the user.
        if (!st.paused)
            waitingDevice_ = std::pair{old->uid, clock_.now()};
        else
            waitingDevice_.reset();
        playQueue_.savePosition();
        if (!st.paused)
            setLastError(Loc::translate(
                "Se ha desconectado «%@». Quavel se ha pausado en %@ y seguirá sola cuando vuelva.",
                {old->name, FormatText::duration(st.position)}));
        else
            setLastError(Loc::translate("Se ha desconectado «%@». Al volver, pulsa reproducir y seguirá donde estaba.",
                                        {old->name}));
    } else if (waitingDevice_ && now && now->uid == waitingDevice_->first) {
        // The first return uses up the wait, even if it comes too late or the resume point is
        // gone.
        const auto [uid, since] = *waitingDevice_;
        waitingDevice_.reset();
        if (clock_.now() - since < kDeviceWaitLimit && playQueue_.resumePoint()) {
            setLastError(std::nullopt);
            pushConfig();
            resumeUID_ = uid;
            resumeLater_.arm();
        }
    }
    pushConfig();
}

void Player::delayedResume() {
    const auto device = currentDevice();
    // Things may have changed since devicesChanged armed the timer, so the device, the resume
    // point and the stopped state are checked again.
    if (!playQueue_.resumePoint() || !device || device->uid != resumeUID_ || live_.status().playing) return;
    togglePlay();
}

bool Player::hasHardwareVolume() {
    const auto device = currentDevice();
    if (!device) return false;
    if (auto it = hwVolumeCache_.find(device->id); it != hwVolumeCache_.end()) return it->second;
    const bool has = !backend_.volumeElements(device->id).empty();
    hwVolumeCache_[device->id] = has;
    return has;
}

// At most one place attenuates: the renderer if there is one, the hardware control in device mode,
// or the engine. Device mode without a hardware control falls through to the engine's gain.
void Player::applyVolume() {
    const double v = vol_.volume();
    if (renderer_) {
        renderer_->setVolume(VolumeState::gain(v));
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
        // With the volume at 0.5, a device level of 0.5004 is ignored, while 0.52 is adopted.
        if (hw && std::abs(double(*hw) - vol_.volume()) > kVolumeTolerance) vol_.setVolume(*hw);
    }
    applyVolume();
}

void Player::saveVolumeSoon() {
    volumeSave_.arm();
}

}  // namespace quavel
