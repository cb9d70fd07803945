// The queue and transport commands of Player.

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "Stores/QueueStore.h"
#include "Platform/Random.h"
#include "Platform/Settings.h"

namespace quavel {

void Player::send(const CoreCommand& command) {
    wakeTick();
    if (renderer_)
        renderer_->handle(command);
    else
        engine_->send(command);
}

void Player::setQueue(const std::vector<Track>& tracks) {
    wakeTick();
    engine_->setQueue(tracks);
    if (renderer_) renderer_->setQueue(tracks);
}

void Player::writeQueue(std::vector<Track> tracks) {
    wakeTick();  // the resume point's entry may have moved
    queue_ = std::move(tracks);
    emit changed();
    queueStore_.saveQueueSoon(*this);
}

void Player::play(const std::vector<Track>& tracks, int startAt) {
    if (tracks.empty()) return;
    // An index from outside that names no entry is refused rather than handed to the output.
    if (startAt < 0 || size_t(startAt) >= tracks.size()) return;
    userSkip_ = true;
    userStop_ = false;
    resume_.reset();
    unshuffled_.reset();
    shuffle_ = false;
    writeQueue(tracks);
    setQueue(queue_);
    send(CoreCommand::play(startAt, 0));
}

void Player::togglePlay() {
    const CoreStatus& status = live_.status();
    if (status.playing) {
        send(CoreCommand::pause(!status.paused));
        return;
    }
    if (queue_.empty()) return;
    if (resume_ && resume_->first >= 0 && size_t(resume_->first) < queue_.size()) {
        userSkip_ = true;
        send(CoreCommand::play(resume_->first, resume_->second));
        return;
    }
    send(CoreCommand::play(status.index.value_or(0), 0));
}

void Player::next() {
    const auto index = live_.status().index;
    if (!index) return;
    userSkip_ = true;
    resume_.reset();
    if (size_t(*index + 1) < queue_.size() && *index + 1 >= 0) {
        send(CoreCommand::play(*index + 1, 0));
        return;
    }
    if (repeatMode_ == RepeatMode::off || queue_.empty()) return;
    send(CoreCommand::play(0, 0));
}

void Player::previous() {
    const auto index = live_.status().index;
    if (!index) return;
    userSkip_ = true;
    if (!resume_) {
        if (live_.status().position > kPreviousRestartSeconds || *index == 0)
            send(CoreCommand::seek(0));
        else
            send(CoreCommand::play(*index - 1, 0));
        return;
    }
    const int newIndex =
        resume_->second <= kPreviousRestartSeconds && *index != 0 ? resume_->first - 1 : resume_->first;
    resume_ = std::pair{std::max(newIndex, 0), 0.0};
    wakeTick();
    queueStore_.savePosition(*this);
}

void Player::stop() {
    userStop_ = true;
    resume_.reset();
    waitingDevice_.reset();
    send(CoreCommand::stop());
}

void Player::seek(double seconds) {
    if (!std::isfinite(seconds)) return;  // a position from outside that is no number
    if (resume_ && !renderer_ && !engine_->status().playing) {
        resume_->second = std::max(seconds, 0.0);
        wakeTick();
        queueStore_.savePosition(*this);
        return;
    }
    send(CoreCommand::seek(seconds));
}

void Player::jump(int index) {
    if (index < 0 || size_t(index) >= queue_.size()) return;
    userSkip_ = true;
    resume_.reset();
    send(CoreCommand::play(index, 0));
}

void Player::toggleShuffle() {
    const int c = live_.status().index.value_or(-1);
    if (shuffle_ && unshuffled_) {
        std::optional<Track> current;
        if (c >= 0 && size_t(c) < queue_.size()) current = queue_[size_t(c)];
        std::vector<Track> restored = std::move(*unshuffled_);
        unshuffled_.reset();
        shuffle_ = false;
        writeQueue(std::move(restored));
        setQueue(queue_);
        if (current) {
            auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Track& t) { return t.id == current->id; });
            if (it != queue_.end() && int(it - queue_.begin()) != c)
                send(CoreCommand::play(int(it - queue_.begin()), live_.status().position));
        }
        return;
    }
    if (shuffle_) {
        // On without a saved order (switched on with fewer than two entries):
        // switching means off, and nothing is reordered.
        shuffle_ = false;
        emit changed();
        queueStore_.saveQueueSoon(*this);
        return;
    }
    if (queue_.size() < 2) {
        shuffle_ = true;
        emit changed();
        queueStore_.saveQueueSoon(*this);
        return;
    }
    const size_t k = std::min(size_t(c + 1), queue_.size());
    std::vector<Track> order = queue_;
    unshuffled_ = std::move(queue_);
    // Fisher–Yates over the entries after the current one.
    for (size_t i = order.size() - 1; i > k; --i) {
        const size_t j = k + size_t(random_.below(i - k + 1));
        std::swap(order[i], order[j]);
    }
    shuffle_ = true;
    writeQueue(std::move(order));
    setQueue(queue_);
}

void Player::playNext(const std::vector<Track>& tracks) {
    const int n = live_.status().index.value_or(-1) + 1;
    const size_t at = std::min(size_t(std::max(n, 0)), queue_.size());
    // While shuffled, the tracks also follow the current one in the saved
    // order, so that switching shuffle off does not drop them.
    if (unshuffled_) {
        auto after = unshuffled_->end();
        if (n >= 1 && size_t(n - 1) < queue_.size()) {
            const Track& current = queue_[size_t(n - 1)];
            auto it = std::find_if(unshuffled_->begin(), unshuffled_->end(),
                                   [&](const Track& t) { return t.id == current.id && t.path == current.path; });
            if (it != unshuffled_->end()) after = it + 1;
        }
        unshuffled_->insert(after, tracks.begin(), tracks.end());
    }
    std::vector<Track> updated = queue_;
    updated.insert(updated.begin() + long(at), tracks.begin(), tracks.end());
    writeQueue(std::move(updated));
    setQueue(queue_);
    if (!live_.status().playing) play(queue_, n);
}

void Player::enqueue(const std::vector<Track>& tracks) {
    std::vector<Track> updated = queue_;
    updated.insert(updated.end(), tracks.begin(), tracks.end());
    if (unshuffled_) unshuffled_->insert(unshuffled_->end(), tracks.begin(), tracks.end());
    writeQueue(std::move(updated));
    setQueue(queue_);
    if (!live_.status().playing && queue_.size() == tracks.size()) play(queue_, 0);
}

void Player::appendFromRadio(const std::vector<Track>& tracks) {
    std::vector<Track> updated = queue_;
    updated.insert(updated.end(), tracks.begin(), tracks.end());
    if (unshuffled_) unshuffled_->insert(unshuffled_->end(), tracks.begin(), tracks.end());
    writeQueue(std::move(updated));
    setQueue(queue_);
}

void Player::removeFromQueue(const std::set<int>& requested) {
    // Offsets that name no entry are dropped; the rest are removed.
    std::set<int> offsets;
    for (int o : requested)
        if (o >= 0 && size_t(o) < queue_.size()) offsets.insert(o);
    if (offsets.empty()) return;
    const int c = live_.status().index.value_or(-1);
    if (offsets.count(c)) return;
    std::vector<Track> kept;
    kept.reserve(queue_.size() - offsets.size());
    for (size_t i = 0; i < queue_.size(); ++i) {
        if (!offsets.count(int(i))) {
            kept.push_back(std::move(queue_[i]));
            continue;
        }
        // While shuffled, a removed entry leaves the saved order too, so that
        // switching shuffle off does not bring it back.
        if (!unshuffled_) continue;
        const Track& gone = queue_[i];
        auto it = std::find_if(unshuffled_->begin(), unshuffled_->end(),
                               [&](const Track& t) { return t.id == gone.id && t.path == gone.path; });
        if (it != unshuffled_->end()) unshuffled_->erase(it);
    }
    writeQueue(std::move(kept));
    setQueue(queue_);
    if (!resume_) {
        if (*offsets.begin() < c && live_.status().playing) {
            const int m = int(std::distance(offsets.begin(), offsets.lower_bound(c)));
            send(CoreCommand::play(c - m, live_.status().position));
        }
        return;
    }
    resume_->first -= int(std::distance(offsets.begin(), offsets.lower_bound(resume_->first)));
}

void Player::clearQueue() {
    userStop_ = true;
    resume_.reset();
    unshuffled_.reset();
    shuffle_ = false;
    send(CoreCommand::stop());
    writeQueue({});
    setQueue(queue_);
}

void Player::clearUpcoming() {
    const auto index = live_.status().index;
    if (!index || *index < 0) return;
    if (size_t(*index + 1) >= queue_.size()) return;
    std::vector<Track> kept(queue_.begin(), queue_.begin() + *index + 1);
    unshuffled_.reset();
    shuffle_ = false;
    writeQueue(std::move(kept));
    setQueue(queue_);
}

void Player::restoreQueue() {
    if (auto mode = PlayerKeys::repeatMode.stored(settings_)) setRepeatMode(*mode);
    if (!queueStore_.enabled()) return;
    auto snapshot = queueStore_.load();
    if (!snapshot || snapshot->tracks.empty()) return;
    writeQueue(std::move(snapshot->tracks));
    engine_->setQueue(queue_);
    if (snapshot->unshuffled && snapshot->shuffle) {
        unshuffled_ = std::move(snapshot->unshuffled);
        shuffle_ = true;
    }
    const auto index = snapshot->index;
    if (!index || *index < 0 || size_t(*index) >= queue_.size()) return;
    const double d = queue_[size_t(*index)].duration - kRestoreTailSeconds;
    const double p = snapshot->position;
    resume_ = std::pair{*index, std::max(p < d ? p : 0.0, 0.0)};
}

}  // namespace quavel
