#include "Player/Player.h"

#include "Engine/DeviceBackend.h"
#include "Player/CoreEngine.h"
#include "Player/HardwareVolumeWriter.h"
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

template <class T>
T& orShared(T* given) {
    return given ? *given : T::shared();
}

template <class E>
E enumSetting(const Settings& settings, const char* key, E fallback) {
    auto raw = settings.string(key);
    if (!raw) return fallback;
    return fromRawValue<E>(*raw).value_or(fallback);
}

}  // namespace

Player::Player(PlayerParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      engine_(parts_.engine ? std::move(parts_.engine) : std::make_unique<CoreEngine>()),
      settings_(orShared(parts_.settings)),
      clock_(parts_.clock ? *parts_.clock : Clock::system()),
      random_(parts_.random ? *parts_.random : Random::system()),
      queueStore_(orShared(parts_.queueStore)),
      stats_(orShared(parts_.stats)),
      listeningLog_(orShared(parts_.listeningLog)),
      radio_(orShared(parts_.radio)),
      backend_(orShared(parts_.devices)),
      volumeWriter_(orShared(parts_.volumeWriter)),
      deviceEvents_(parts_.deviceEvents ? std::move(parts_.deviceEvents) : std::make_unique<UdevMonitor>()),
      vol_(1.0),
      volumeSave_(clock_, kVolumeSaveDelay, [this] { settings_.set("volume", vol_.volume()); }, this),
      resumeLater_(clock_, kDeviceResumeDelay, [this] { delayedResume(); }, this) {
    volumeSave_.setMaxWait(Debounce::kSaveMaxWait);
    readSettings();
    engine_->setCacheMode(cacheMode_);
    chooseDeviceAtStartup();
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
    if (parts_.runTimer && !timer_.isActive()) timer_.start();
}

Player::~Player() {
    queueStore_.forget(*this);
}

void Player::readSettings() {
    deviceUID_ = settings_.string("deviceUID").value_or("");
    exclusive_ = settings_.boolean("exclusive").value_or(false);
    autoRate_ = settings_.boolean("autoRate").value_or(true);
    dsdMode_ = enumSetting(settings_, "dsdMode", DSDOutputMode::pcm176);
    dsdGainDB_ = settings_.number("dsdGainDB").value_or(0);
    crossfadeSeconds_ = settings_.number("crossfade").value_or(0);
    crossfadeSkipSameAlbum_ = settings_.boolean("xfSkipAlbum").value_or(true);
    replayGain_ = enumSetting(settings_, "replayGain", ReplayGainMode::off);
    replayGainPreampDB_ = settings_.number("rgPreamp").value_or(0);
    volumeMode_ = volumeModeFromSetting(settings_.string("volumeMode"));
    vol_.setVolume(VolumeState::held(settings_.number("volume").value_or(1.0)).value_or(1.0));
    cacheMode_ = enumSetting(settings_, "cacheMode", LocalCacheMode::automatic);
    if (auto stored = settings_.value(kDSPChainsKey)) {
        if (stored->is_object())
            chains_ = StoredDSPChains::decode(*stored);
        else
            keepStoredChains_ = true;
    }
}

void Player::save() {
    settings_.set("deviceUID", deviceUID_);
    settings_.set("exclusive", exclusive_);
    settings_.set("autoRate", autoRate_);
    settings_.set("dsdMode", std::string(rawValue(dsdMode_)));
    settings_.set("dsdGainDB", dsdGainDB_);
    settings_.set("crossfade", crossfadeSeconds_);
    settings_.set("xfSkipAlbum", crossfadeSkipSameAlbum_);
    settings_.set("replayGain", std::string(rawValue(replayGain_)));
    settings_.set("rgPreamp", replayGainPreampDB_);
    settings_.set("volumeMode", std::string(rawValue(volumeMode_)));
    settings_.set("volume", vol_.volume());
    settings_.set("cacheMode", std::string(rawValue(cacheMode_)));
    // A stored value that was never a chain map is the user's until the chains change.
    if (keepStoredChains_) return;
    if (auto encoded = chains_.encode()) settings_.set(kDSPChainsKey, *encoded);
}

void Player::pushConfig() {
    wakeTick();
    CoreConfig config;
    config.device = currentDevice();
    config.exclusive = exclusive_;
    config.autoRate = autoRate_;
    config.dsdMode = dsdMode_;
    config.dsdGainDB = dsdGainDB_;
    config.crossfadeSeconds = crossfadeSeconds_;
    config.crossfadeSkipSameAlbum = crossfadeSkipSameAlbum_;
    config.replayGain = replayGain_;
    config.replayGainPreampDB = replayGainPreampDB_;
    config.chain = chains_.chainFor(deviceUID_);
    config.chainVersion = chainVersion_;
    engine_->setConfig(config);
}

void Player::settingChanged(bool push) {
    emit changed();
    save();
    if (push) pushConfig();
}

void Player::setExclusive(bool on) { exclusive_ = on; settingChanged(true); }
void Player::setAutoRate(bool on) { autoRate_ = on; settingChanged(true); }
void Player::setDsdMode(DSDOutputMode mode) { dsdMode_ = mode; settingChanged(true); }
void Player::setDsdGainDB(double db) { dsdGainDB_ = db; settingChanged(true); }
void Player::setCrossfadeSeconds(double seconds) { crossfadeSeconds_ = seconds; settingChanged(true); }
void Player::setCrossfadeSkipSameAlbum(bool on) { crossfadeSkipSameAlbum_ = on; settingChanged(true); }
void Player::setReplayGain(ReplayGainMode mode) { replayGain_ = mode; settingChanged(true); }
void Player::setReplayGainPreampDB(double db) { replayGainPreampDB_ = db; settingChanged(true); }

void Player::setVolumeMode(VolumeMode mode) {
    volumeMode_ = mode;
    settingChanged(false);
    applyVolume();
}

void Player::setCacheMode(LocalCacheMode mode) {
    cacheMode_ = mode;
    settingChanged(false);
    engine_->setCacheMode(mode);
}

void Player::setRepeatMode(RepeatMode mode) {
    repeatMode_ = mode;
    emit changed();
    settings_.set("repeatMode", std::string(rawValue(mode)));
}

DSPChain Player::chain() const {
    return chains_.chainFor(deviceUID_);
}

void Player::setChain(DSPChain chain) {
    chains_.set(deviceUID_, std::move(chain));
    keepStoredChains_ = false;
    emit changed();
    save();
    ++chainVersion_;
    pushConfig();
}

void Player::setLastError(std::optional<std::string> message) {
    lastError_ = std::move(message);
    emit changed();
}

void Player::setRenderer(std::shared_ptr<ExternalRenderer> renderer, std::optional<NetworkDevice> device) {
    renderer_ = std::move(renderer);
    networkDevice_ = renderer_ ? std::move(device) : std::nullopt;
    wakeTick();
    emit changed();
}

std::optional<Track> Player::currentTrack() const {
    const auto& index = live_.status().index;
    if (!index || *index < 0 || size_t(*index) >= queue_.size()) return std::nullopt;
    return queue_[size_t(*index)];
}

bool Player::isPlaying() const {
    return live_.status().playing && !live_.status().paused;
}

QueueSnapshot Player::queueSnapshot() const {
    QueueSnapshot snapshot;
    snapshot.tracks = queue_;
    std::tie(snapshot.index, snapshot.position) = queuePoint();
    snapshot.shuffle = shuffle_;
    if (shuffle_) snapshot.unshuffled = unshuffled_;
    return snapshot;
}

std::pair<std::optional<int>, double> Player::queuePoint() const {
    if (resume_) return {resume_->first, resume_->second};
    return {live_.status().index, live_.status().position};
}

void Player::runDueActions() {
    volumeSave_.fireIfDue();
    resumeLater_.fireIfDue();
}

void Player::shutdown() {
    if (networkDevice_ && renderer_) renderer_->shutdown();
    // A connection still under way is shut down when it returns.
    ++connectGeneration_;
    listeningLog_.flush();
    // Statistics too, so that a play counted in the last second is kept.
    stats_.flush();
    queueStore_.saveNow(*this);
    engine_->shutdown();
}

}  // namespace quavel
