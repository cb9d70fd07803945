/*
 * Plays the queue over AirPlay by handing a QueuePlayer the current track and up to two playable
 * ones after it. itemIndex_ ties the player's items to positions in queue_, and the item at the
 * front of the player tells which track is current. Commands arrive through handle(); when an item
 * ends or fails, the player's events lead to itemEnded(), which tops the player up again after a
 * short delay. status() puts the player's state and the queue's track together for the interface.
 */
#include "Network/AirPlayRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "Network/AirPlayDiscovery.h"
#include "Network/NetworkKeys.h"
#include "Network/PathExtension.h"
#include "Platform/MainLoop.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"

namespace quavel {

namespace {

// Never destroyed: a player's thread that a quit could not wait for works on it.
std::shared_ptr<AirPlayRenderer>& sharedInstance() {
    static auto* instance = new std::shared_ptr<AirPlayRenderer>();
    return *instance;
}

}  // namespace

std::shared_ptr<AirPlayRenderer> AirPlayRenderer::shared() {
    std::shared_ptr<AirPlayRenderer>& instance = sharedInstance();
    if (!instance)
        instance = std::make_shared<AirPlayRenderer>(QueuePlayer::pulse(NetworkKeys::airPlaySink.read(Settings::shared())));
    return instance;
}

void AirPlayRenderer::chooseSink(const std::string& sink) {
    // With no renderer yet there is nothing to tell: shared() reads the speaker from the settings
    // when it makes one.
    if (const auto& instance = sharedInstance()) instance->setSink(sink);
}

void AirPlayRenderer::endAtQuit() {
    const auto& instance = sharedInstance();
    // Quitting does not create a renderer just to end it.
    if (!instance) return;
    instance->shutdown();
    instance->player_->end();
}

AirPlayRenderer::AirPlayRenderer(std::unique_ptr<QueuePlayer> player, Later later)
    : player_(std::move(player)), later_(later ? std::move(later) : Later(MainLoop::after)) {
    // The player is the renderer's own: its events cannot outlive it.
    QueuePlayer::Events events;
    events.ended = [this](QueuePlayer::Item item) { itemEnded(item); };
    events.failed = [this](QueuePlayer::Item item, std::optional<std::string> reason) { itemFailed(item, reason); };
    player_->setEvents(std::move(events));
}

bool AirPlayRenderer::playable(const Track& track) {
    static const std::array<const char*, 12> kExtensions = {"flac", "m4a", "alac", "aac",  "mp4",  "mp3",
                                                            "wav",  "wave", "aif", "aiff", "aifc", "caf"};
    if (track.isDSD) return false;
    const std::string ext = lowerExtension(track.path);
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](const char* e) { return ext == e; });
}

std::optional<QueuePlayer::Item> AirPlayRenderer::makeItem(int index) {
    // An index out of range or a track AirPlay cannot take adds nothing. Items go to the end of
    // the player, so they play in the order in which they are made.
    if (index < 0 || size_t(index) >= queue_.size() || !playable(queue_[size_t(index)])) return std::nullopt;
    const QueuePlayer::Item item = player_->append(queue_[size_t(index)].path);
    itemIndex_[item] = index;
    return item;
}

void AirPlayRenderer::clearPlayer() {
    player_->setPlaying(false);
    player_->removeAll();
    // With the map empty, itemEnded() ignores late events from the items just removed.
    itemIndex_.clear();
}

void AirPlayRenderer::start(int index, double seconds) {
    clearPlayer();
    endedAll_ = false;
    if (const auto reason = player_->unavailable()) {
        index_.reset();
        errors_.report(Loc::translate("AirPlay no está disponible: %@", {*reason}));
        return;
    }
    // A negative index starts at the first track. From there the search only goes forward: with a
    // DSD file at 0, an Ogg file at 1 and a FLAC at 2, asking for 0 plays 2 and reports the other
    // two as skipped.
    size_t i = size_t(std::max(index, 0));
    std::vector<std::string> skipped;
    for (; i < queue_.size() && !playable(queue_[i]); ++i) {
        const Track& t = queue_[i];
        skipped.push_back(t.title.empty() ? std::filesystem::path(t.path).stem().string() : t.title);
    }
    if (!skipped.empty()) {
        std::string names;
        // Only the first three titles are named; an ellipsis stands for the others.
        for (size_t k = 0; k < std::min<size_t>(3, skipped.size()); ++k) names += (k ? ", " : "") + skipped[k];
        if (skipped.size() > 3) names += "…";
        errors_.report(Loc::translate("AirPlay no admite DSD ni Ogg/Opus; se salta: ") + names);
    }
    // Nothing playable is left; clearPlayer() has already stopped and emptied the player.
    if (i >= queue_.size()) {
        index_.reset();
        return;
    }
    index_ = int(i);
    makeItem(int(i));
    // The position is set before playback begins. Starts within the first half second, and values
    // that are not finite, play from the beginning.
    if (std::isfinite(seconds) && seconds > 0.5) player_->seek(seconds);
    refillUpcoming();
    paused_ = false;
    player_->setPlaying(true);
}

void AirPlayRenderer::refillUpcoming() {
    if (!index_) return;
    const std::vector<QueuePlayer::Item> items = player_->items();
    // The item at 0 is the one playing and is left alone, so refilling does not interrupt it.
    for (size_t k = 1; k < items.size(); ++k) {
        player_->remove(items[k]);
        itemIndex_.erase(items[k]);
    }
    int added = 0;
    // Unplayable tracks do not count towards the two: with track 3 playing and 4 in DSD, 5 and 6
    // are added.
    for (size_t i = size_t(*index_) + 1; i < queue_.size() && added < 2; ++i)
        if (makeItem(int(i))) ++added;
}

void AirPlayRenderer::setQueue(const std::vector<Track>& queue) {
    std::optional<int64_t> current;
    // The id has to be taken before queue_ is replaced, since index_ only means something in the
    // old queue.
    if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size()) current = queue_[size_t(*index_)].id;
    queue_ = queue;
    if (!current) return;
    const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Track& t) { return t.id == *current; });
    if (it == queue_.end()) return;
    index_ = int(it - queue_.begin());
    const std::vector<QueuePlayer::Item> items = player_->items();
    // The playing item keeps running under its new position: if its track moved from 2 to 5, the
    // item now maps to 5. The other entries are dropped because refillUpcoming() replaces their
    // items.
    if (!items.empty()) itemIndex_ = {{items.front(), *index_}};
    refillUpcoming();
}

void AirPlayRenderer::handle(const CoreCommand& command) {
    if (const auto* play = command.as<CoreCommand::Play>()) {
        start(play->index, play->at);
    } else if (const auto* seek = command.as<CoreCommand::Seek>()) {
        // A seek without an item is ignored; a negative or non-finite time goes to the start.
        if (!player_->items().empty()) player_->seek(std::isfinite(seek->seconds) ? std::max(seek->seconds, 0.0) : 0.0);
    } else if (const auto* pause = command.as<CoreCommand::Pause>()) {
        paused_ = pause->paused;
        player_->setPlaying(!paused_);
    } else if (command.as<CoreCommand::Stop>()) {
        shutdown();
    }
}

void AirPlayRenderer::setVolume(double volume) {
    // std::clamp would pass a NaN through, so a volume that is not finite becomes silence.
    player_->setVolume(std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0);
}

void AirPlayRenderer::setSink(const std::string& sink) { player_->setSink(sink); }

std::optional<std::string> AirPlayRenderer::missingSpeaker() {
    if (!AirPlayDiscovery::speakers().empty()) return std::nullopt;
    return Loc::translate("No se encuentra ningún altavoz AirPlay");
}

void AirPlayRenderer::shutdown() {
    clearPlayer();
    // queue_ is kept, so a later Play command can start from it without a new setQueue().
    index_.reset();
    paused_ = false;
    endedAll_ = false;
}

void AirPlayRenderer::itemEnded(QueuePlayer::Item item) {
    // Items that were cleared away or whose end was already handled are no longer in the map.
    if (itemIndex_.empty() || !itemIndex_.count(item)) return;
    // Taken now, because the player's list may have changed by the time the delay is over.
    const bool wasLast = player_->items().size() < 2;
    itemIndex_.erase(item);
    // The callback may run after the renderer is gone; alive_ expires with it, and the check comes
    // before any member is used.
    later_(kEndDelay, [this, alive = std::weak_ptr<bool>(alive_), wasLast] {
        if (alive.expired()) return;
        // When track 4 ends with 5 and 6 waiting, the front item is now 5, so index_ becomes 5 and
        // the player is refilled with 6 and 7. After the last item there is no current one:
        // endedAll_ is set while index_ stays on the track that finished.
        if (const auto current = currentIndex()) {
            index_ = current;
            refillUpcoming();
        } else if (wasLast) {
            endedAll_ = true;
            player_->removeAll();
        }
    });
}

void AirPlayRenderer::itemFailed(QueuePlayer::Item item, const std::optional<std::string>& reason) {
    errors_.report(Loc::translate("AirPlay: %@", {reason ? *reason : Loc::translate("no se pudo reproducir la pista")}));
    // A failed item counts as ended, so the queue moves on past it.
    itemEnded(item);
}

std::optional<int> AirPlayRenderer::currentIndex() const {
    const std::vector<QueuePlayer::Item> items = player_->items();
    if (items.empty()) return std::nullopt;
    const auto it = itemIndex_.find(items.front());
    // The front item can be missing from the map: itemEnded() erases it at once, though the player
    // may still list it.
    if (it == itemIndex_.end()) return std::nullopt;
    return it->second;
}

CoreStatus AirPlayRenderer::status() const {
    // The player may have moved to the next item before itemEnded()'s delay is over, so the index
    // is brought up to date here as well.
    if (const auto current = currentIndex()) index_ = current;
    const bool hasItem = !player_->items().empty();
    CoreStatus s;
    s.index = index_;
    // Stays true while paused, which is told apart by s.paused; it turns false once the last item
    // has ended.
    s.playing = hasItem && !endedAll_;
    s.paused = paused_;
    if (index_ && *index_ >= 0 && size_t(*index_) < queue_.size()) {
        const Track& t = queue_[size_t(*index_)];
        s.trackID = t.id;
        s.duration = t.duration;
        const double p = hasItem ? player_->currentTime() : 0;
        s.position = std::isfinite(p) ? p : 0;
        s.source = SourceFormat{t.codec, double(t.sampleRate), int(t.bitDepth), int(t.channels), t.isDSD, t.lossless};
        s.decode = Loc::translate("FFmpeg → AirPlay (ALAC 16/44,1)");
    }
    if (hasItem && !paused_ && player_->waitingToPlay()) s.loading = Loc::translate("Conectando con AirPlay…");
    s.output.deviceName = "AirPlay";
    s.output.deviceUID = "airplay";
    s.output.transport = "AirPlay";
    // The output is stated as 16 bits, 44100 Hz and two channels whatever the source; the track's
    // own format is in s.source.
    s.output.streamRate = 44100;
    s.output.deviceRate = 44100;
    s.output.physicalBits = 16;
    s.output.channels = 2;
    errors_.fill(s);
    return s;
}

}  // namespace quavel
