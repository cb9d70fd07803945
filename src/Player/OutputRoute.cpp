// The local side of the route: where commands go, the device list, the
// start-up choice and following the system's changes (pause on loss, resume
// on return).

#include "Player/OutputRoute.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Player/DeviceListing.h"
#include "Network/AirPlayRenderer.h"
#include "Player/PlayQueue.h"
#include "Player/PlaybackState.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "Platform/Text.h"
#include "Player/PlayerKeys.h"

namespace quavel {

namespace {

// The sound server's shared device is what this system calls its default output.
const char* const kSystemDefaultUID = "default";

}  // namespace

OutputRoute::OutputRoute(Parts parts)
    : host_(parts.host),
      engine_(parts.engine),
      queue_(parts.queue),
      live_(parts.live),
      settings_(parts.settings),
      clock_(parts.clock),
      listing_(parts.listing),
      uid_(parts.chosenUID),
      airPlay_(std::move(parts.airPlay)),
      makeNetworkRenderer_(std::move(parts.makeNetworkRenderer)),
      airPlayUnavailable_(std::move(parts.airPlayUnavailable)),
      resumeLater_(clock_, kDeviceResumeDelay, [this] { delayedResume(); }, parts.owner) {
    if (!airPlayUnavailable_ && !airPlay_) airPlayUnavailable_ = AirPlayRenderer::missingSpeaker;
    // A device left out of a listing because it did not answer comes as one plugged in once it answers.
    std::weak_ptr<bool> alive = alive_;
    listing_.onAnswered([this, alive] {
        if (alive.lock()) devicesChanged();
    });
}

void OutputRoute::send(const CoreCommand& command) {
    host_.wake();
    if (renderer_)
        renderer_->handle(command);
    else if (choosingAtStartup_)
        early_.push_back(command);
    else
        engine_.send(command);
}

void OutputRoute::handOver(const std::vector<Track>& tracks) {
    host_.wake();
    engine_.setQueue(tracks);
    if (renderer_) renderer_->setQueue(tracks);
}

CoreStatus OutputRoute::status() const {
    if (renderer_) return renderer_->status();
    CoreStatus st = engine_.status();
    if (choosingAtStartup_ && !early_.empty()) {
        // Commands wait until the device chosen is listed: the output is waited for.
        st.awaitingDevice = true;
        st.output.deviceName = uid_.empty() ? kSystemDefaultUID : uid_;
        return st;
    }
    // The output chosen is the one named, also before the engine configured
    // a stream on it (nothing playing, or its open still waits on a device).
    if (const auto chosen = currentDevice(); chosen && chosen->uid != st.output.deviceUID) {
        st.output.deviceName = chosen->name;
        st.output.deviceUID = chosen->uid;
        st.output.transport = chosen->transport;
    }
    return st;
}

std::vector<float> OutputRoute::peaks(int channels) {
    return renderer_ ? std::vector<float>{0, 0} : engine_.peaks(channels);
}

bool OutputRoute::idle() const {
    return !renderer_ && !connectingNetwork_ && early_.empty() && engine_.idle();
}

bool OutputRoute::still() const {
    return !renderer_ && !engine_.status().playing;
}

std::optional<AudioDevice> OutputRoute::currentDevice() const {
    for (const AudioDevice& d : devices_)
        if (d.uid == uid_) return d;
    if (readFirst_ && readFirst_->uid == uid_) return readFirst_;
    return std::nullopt;
}

std::string OutputRoute::preferredUID() const {
    return PlayerKeys::preferredDeviceUID.stored(settings_).value_or(uid_);
}

void OutputRoute::refreshDevices() {
    std::weak_ptr<bool> alive = alive_;
    listing_.request([this, alive](std::vector<AudioDevice> list) {
        if (alive.lock()) listed(std::move(list));
    });
}

// Collated in the interface's language: the process locale may be POSIX,
// whose collation puts every capital before every small letter.
void OutputRoute::sortDevices(std::vector<AudioDevice>& list) {
    const std::string& language = Loc::language();
    std::stable_sort(list.begin(), list.end(), [&](const AudioDevice& a, const AudioDevice& b) {
        return Text::localizedCaseInsensitiveCompare(a.name, b.name, language) < 0;
    });
}

void OutputRoute::listedMeanwhile(std::vector<AudioDevice> list) {
    // Shown only until the first whole list comes; no choice is made on it.
    if (listedWhole_) return;
    sortDevices(list);
    devices_ = std::move(list);
    host_.routeChanged();
}

void OutputRoute::listed(std::vector<AudioDevice> list) {
    const std::optional<AudioDevice> old = currentDevice();
    sortDevices(list);
    listedWhole_ = true;
    devices_ = std::move(list);
    readFirst_.reset();
    host_.routeChanged();
    host_.readVolumeControl();
    if (!choosingAtStartup_) {
        followChange(old);
        return;
    }
    choosingAtStartup_ = false;
    chooseFromList();
    chosenAtStartup();
}

void OutputRoute::listedFirst(AudioDevice device) {
    if (!choosingAtStartup_) return;
    // The list is not published: it stays the whole one, and comes after.
    readFirst_ = std::move(device);
    choosingAtStartup_ = false;
    if (!PlayerKeys::preferredDeviceUID.present(settings_)) PlayerKeys::preferredDeviceUID.write(settings_, uid_);
    if (uid_ != readFirst_->uid) choose(readFirst_->uid);
    host_.routeChanged();
    host_.readVolumeControl();
    chosenAtStartup();
}

void OutputRoute::chosenAtStartup() {
    host_.pushConfig();
    host_.applyVolume();
    for (const CoreCommand& command : std::exchange(early_, {})) send(command);
}

void OutputRoute::chooseAtStartup() {
    choosingAtStartup_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto listedHere = [this, alive](std::vector<AudioDevice> list) {
        if (alive.lock()) listed(std::move(list));
    };
    // The preferred device is chosen whenever it is listed: it is read
    // first, and the commands waiting go to it before the others are probed
    // (each sound server that stopped holds its probe for seconds).
    DeviceListing::Ahead ahead;
    if (!uid_.empty()) {
        ahead.uid = preferredUID();
        ahead.chosen = [this, alive](std::vector<AudioDevice> chosen) {
            if (alive.lock() && !chosen.empty()) listedFirst(std::move(chosen.front()));
        };
    }
    // Those that need no sound server are shown while the servers are asked.
    ahead.meanwhile = [this, alive](std::vector<AudioDevice> list) {
        if (alive.lock()) listedMeanwhile(std::move(list));
    };
    listing_.request(listedHere, std::move(ahead));
}

void OutputRoute::chooseFromList() {
    if (!PlayerKeys::preferredDeviceUID.present(settings_) && !uid_.empty())
        PlayerKeys::preferredDeviceUID.write(settings_, uid_);
    const bool preferredPresent = std::any_of(devices_.begin(), devices_.end(),
                                              [&](const AudioDevice& d) { return d.uid == preferredUID(); });
    if (preferredPresent && !uid_.empty()) {
        if (uid_ != preferredUID()) choose(preferredUID());
        return;
    }
    autoFallback_ = PlayerKeys::preferredDeviceUID.present(settings_);
    std::string uid;
    auto fallback = std::find_if(devices_.begin(), devices_.end(),
                                 [](const AudioDevice& d) { return d.uid == kSystemDefaultUID; });
    if (fallback != devices_.end())
        uid = fallback->uid;
    else if (!devices_.empty())
        uid = devices_.front().uid;
    choose(uid);
    if (autoFallback_) autoFallback_ = uid_ != preferredUID();
}

void OutputRoute::choose(const std::string& uid) {
    const std::string old = uid_;
    uid_ = uid;
    host_.routeChanged();
    if (uid_ != old) waitingDevice_.reset();
    if (!autoFallback_) PlayerKeys::preferredDeviceUID.write(settings_, uid_);
    // Choosing a local device ends external output, a connection still under
    // way included (it would take over afterwards). It ends before the local
    // device's volume is read and applied, which would otherwise go to the
    // outgoing renderer.
    const bool external = renderer_ || connectingNetwork_;
    const std::optional<CoreStatus> carried = external ? detachExternal() : std::nullopt;
    restoreLocalVolume();
    host_.deviceSwitched(currentDevice());
    if (external) resumeLocally(carried);
}

void OutputRoute::devicesChanged() { refreshDevices(); }

void OutputRoute::followChange(const std::optional<AudioDevice>& old) {
    const CoreStatus& shown = live_.status();
    if (autoFallback_ && !renderer_ && !connectingNetwork_ && (!shown.playing || shown.paused)) {
        const std::string preferred = preferredUID();
        if (std::any_of(devices_.begin(), devices_.end(), [&](const AudioDevice& d) { return d.uid == preferred; })) {
            autoFallback_ = true;
            choose(preferred);
            autoFallback_ = false;
        }
    }

    const std::optional<AudioDevice> now = currentDevice();
    if (old && !now && !renderer_ && shown.playing) {
        const CoreStatus st = engine_.status();
        queue_.outputStopped();
        engine_.send(CoreCommand::stop());
        host_.wake();
        if (st.index) queue_.setResumePoint(std::pair{*st.index, std::max(st.position - kDeviceStepBackSeconds, 0.0)});
        if (!st.paused)
            waitingDevice_ = std::pair{old->uid, clock_.now()};
        else
            waitingDevice_.reset();
        queue_.savePosition();
        if (!st.paused)
            host_.report(Loc::translate(
                "Se ha desconectado «%@». Quavel se ha pausado en %@ y seguirá sola cuando vuelva.",
                {old->name, FormatText::duration(st.position)}));
        else
            host_.report(Loc::translate("Se ha desconectado «%@». Al volver, pulsa reproducir y seguirá donde estaba.",
                                        {old->name}));
    } else if (waitingDevice_ && now && now->uid == waitingDevice_->first) {
        const auto [uid, since] = *waitingDevice_;
        waitingDevice_.reset();
        if (clock_.now() - since < kDeviceWaitLimit && queue_.resumePoint()) {
            host_.report(std::nullopt);
            host_.pushConfig();
            resumeUID_ = uid;
            resumeLater_.arm();
        }
    }
    host_.pushConfig();
}

void OutputRoute::delayedResume() {
    const auto device = currentDevice();
    if (!queue_.resumePoint() || !device || device->uid != resumeUID_ || live_.status().playing) return;
    queue_.togglePlay();
}

bool OutputRoute::hasHardwareVolume() const {
    const auto device = currentDevice();
    if (!device) return false;
    const auto it = hwVolume_.find(device->id);
    return it != hwVolume_.end() && it->second;
}

}  // namespace quavel
