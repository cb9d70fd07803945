/*
 * Wires the play queue, the output route and the local engine together and keeps their settings
 * stored. A settings change updates the held value, reaches the engine as a fresh configuration or
 * a call of its own, and is then announced with changed() and saved. Queue and output questions
 * are passed on to the queue and the route, which call back through the interfaces the player
 * implements. Construction loads settings before anything reads them, and shutdown starts the
 * writers before it waits for them.
 */
#include "Player/Player.h"

#include "Engine/DeviceBackend.h"
#include "Player/CoreEngine.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/QueuedDeviceListing.h"
#include "Player/Radio.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/QueueStore.h"
#include "Platform/Clock.h"
#include "Platform/MainLoop.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"
#include "Platform/UdevMonitor.h"

namespace quavel {

namespace {

// Picks the part handed in, or the type's shared instance when the pointer is null. The result is
// a reference, so a part handed in must outlive the player.
template <class T>
T& orShared(T* given) {
    return given ? *given : T::shared();
}

}  // namespace

// Members initialise in the header's order, not this list's: parts_ comes first because the others
// take from it, and ownListing_ comes before listing_, which may refer to it. A listing handed in
// wins; a backend handed in without one gets a listing of its own, so that both ask the same
// devices; otherwise the shared listing serves.
Player::Player(PlayerParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      engine_(parts_.engine ? std::move(parts_.engine) : std::make_unique<CoreEngine>()),
      settings_(orShared(parts_.settings)),
      clock_(parts_.clock ? *parts_.clock : Clock::system()),
      stats_(orShared(parts_.stats)),
      listeningLog_(orShared(parts_.listeningLog)),
      radio_(orShared(parts_.radio)),
      backend_(orShared(parts_.devices)),
      ownListing_(parts_.deviceListing || !parts_.devices ? nullptr : std::make_unique<QueuedDeviceListing>(backend_)),
      listing_(parts_.deviceListing ? *parts_.deviceListing : ownListing_ ? *ownListing_ : DeviceListing::shared()),
      volumeWriter_(orShared(parts_.volumeWriter)),
      deviceEvents_(parts_.deviceEvents ? std::move(parts_.deviceEvents) : std::make_unique<UdevMonitor>()),
      playQueue_(*this, live_, orShared(parts_.queueStore), parts_.random ? *parts_.random : Random::system()),
      route_({*this, *engine_, playQueue_, live_, settings_, clock_, listing_, playback_.deviceUID,
              std::move(parts_.airPlay), std::move(parts_.makeNetworkRenderer), this,
              std::move(parts_.airPlayUnavailable)}),
      vol_(1.0),
      volumeSave_(clock_, kVolumeSaveDelay, [this] { PlayerKeys::volume.write(settings_, vol_.volume()); }, this) {
    volumeSave_.setMaxWait(Debounce::kSaveMaxWait);
    readSettings();
    engine_->setCacheMode(playback_.cacheMode);
    route_.chooseAtStartup();
    // Installed only after the stored volume was read, so loading it does not schedule a save.
    // That is also why applyVolume() is called explicitly below.
    vol_.setOnChange([this] {
        saveVolumeSoon();
        applyVolume();
    });
    pushConfig();
    applyVolume();
    deviceEvents_->start([this] { devicesChanged(); });
    restoreQueue();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(int(kTickSeconds * 1000));
    connect(&timer_, &QTimer::timeout, this, [this] {
        Q_ASSERT(MainLoop::isMainThread());
        tick();
    });
    wakeTick();
}

void Player::wakeTick() {
    // Setting the interval of a running QTimer restarts its countdown, so it is touched only when
    // it differs from 50 ms; otherwise frequent commands could keep putting off the tick.
    if (timer_.interval() != int(kTickSeconds * 1000)) timer_.setInterval(int(kTickSeconds * 1000));
    if (parts_.runTimer && !timer_.isActive()) timer_.start();
}

Player::~Player() = default;

void Player::readSettings() {
    playback_ = PlayerKeys::read(settings_);
    // A stored volume that held() does not accept becomes full volume, 1.0.
    vol_.setVolume(VolumeState::held(PlayerKeys::volume.read(settings_)).value_or(1.0));
    if (auto stored = PlayerKeys::dspChains.stored(settings_)) {
        if (stored->is_object())
            chains_ = StoredDSPChains::decode(*stored);
        else
            keepStoredChains_ = true;
    }
}

void Player::save() {
    PlayerKeys::save(settings_, playback_);
    PlayerKeys::volume.write(settings_, vol_.volume());
    // A stored value that was never a chain map is the user's until the chains change.
    if (keepStoredChains_) return;
    // When encode() yields nothing, the stored chains stay as they were.
    if (auto encoded = chains_.encode()) PlayerKeys::dspChains.write(settings_, *encoded);
}

// Builds the whole configuration anew each time, so no caller has to know what changed. The chain
// is looked up by the chosen uid, even while that device is unplugged and config.device is none.
void Player::pushConfig() {
    wakeTick();
    CoreConfig config;
    config.device = currentDevice();
    PlayerKeys::copyInto(config, playback_);
    config.chain = chains_.chainFor(playback_.deviceUID);
    config.chainVersion = chainVersion_;
    engine_->setConfig(config);
}

void Player::report(std::optional<std::string> error) {
    if (condition_.report(std::move(error))) emit changed();
}

void Player::routeChanged() {
    emit changed();
}

void Player::wake() {
    wakeTick();
}

// `push` is false for settings whose setter hands the value on itself, as the volume mode and the
// cache mode do.
void Player::settingChanged(bool push) {
    // The engine first: what every view does with the change comes after it.
    if (push) pushConfig();
    emit changed();
    save();
}

// These setters do not compare with the old value: setting the same one again still pushes, emits
// and saves.
void Player::setExclusive(bool on) { playback_.exclusive = on; settingChanged(true); }
void Player::setAutoRate(bool on) { playback_.autoRate = on; settingChanged(true); }
void Player::setDsdMode(DSDOutputMode mode) { playback_.dsdMode = mode; settingChanged(true); }
void Player::setDsdGainDB(double db) { playback_.dsdGainDB = db; settingChanged(true); }
void Player::setCrossfadeSeconds(double seconds) { playback_.crossfadeSeconds = seconds; settingChanged(true); }
void Player::setCrossfadeSkipSameAlbum(bool on) { playback_.crossfadeSkipSameAlbum = on; settingChanged(true); }
void Player::setReplayGain(ReplayGainMode mode) { playback_.replayGain = mode; settingChanged(true); }
void Player::setReplayGainPreampDB(double db) { playback_.replayGainPreampDB = db; settingChanged(true); }

void Player::setVolumeMode(VolumeMode mode) {
    playback_.volumeMode = mode;
    settingChanged(false);
    applyVolume();
}

void Player::setCacheMode(LocalCacheMode mode) {
    playback_.cacheMode = mode;
    settingChanged(false);
    engine_->setCacheMode(mode);
}

void Player::setRepeatMode(RepeatMode mode) {
    playQueue_.setRepeat(mode);
    emit changed();
    PlayerKeys::repeatMode.write(settings_, mode);
}

DSPChain Player::chain() const {
    return chains_.chainFor(playback_.deviceUID);
}

void Player::setChain(DSPChain chain) {
    chains_.set(playback_.deviceUID, std::move(chain));
    // Cleared before save(), which would otherwise return without writing the new chains.
    keepStoredChains_ = false;
    // Raised before the push so that the configuration carries the new number: the first change
    // after a start goes out as version 1.
    ++chainVersion_;
    pushConfig();
    emit changed();
    save();
}

void Player::setLastError(std::optional<std::string> message) {
    if (message ? condition_.report(std::move(message)) : condition_.dismiss()) emit changed();
}

void Player::setRenderer(std::shared_ptr<ExternalRenderer> renderer, std::optional<NetworkDevice> device) {
    route_.setRenderer(std::move(renderer), std::move(device));
}

std::optional<Track> Player::currentTrack() const {
    return playQueue_.current();
}

// A paused track still counts as playing in the status, so both flags are needed.
bool Player::isPlaying() const {
    return live_.status().playing && !live_.status().paused;
}

QueueSnapshot Player::queueSnapshot() const {
    return playQueue_.queueSnapshot();
}

std::pair<std::optional<int>, double> Player::queuePoint() const {
    return playQueue_.queuePoint();
}

void Player::runDueActions() {
    volumeSave_.fireIfDue();
    route_.runDueActions();
}

void Player::shutdown() {
    route_.shutdown();
    // The next start plays here: it starts at the local volume, not a renderer's.
    if (const auto local = route_.localVolume()) {
        // A volume save still pending would later write the current volume over the local one
        // stored here.
        volumeSave_.cancel();
        PlayerKeys::volume.write(settings_, *local);
    }
    // What is kept goes to its writers' threads at once (statistics too, so
    // that a play counted in the last second is kept): they write while the
    // engine lets go of its device, and quit waits for both.
    listeningLog_.startFlush();
    stats_.startFlush();
    playQueue_.startSave();
    engine_->shutdown();
    listeningLog_.flush();
    stats_.flush();
    playQueue_.awaitSaved();
}

}  // namespace quavel
