#include "Player/PlayQueue.h"

#include <algorithm>
#include <cmath>

#include "Player/PlaybackState.h"
#include "Stores/QueueStore.h"
#include "Platform/Random.h"

namespace quavel {

namespace {

// The same entry of a queue: a track id alone may repeat across files.
bool sameEntry(const Track& a, const Track& b) {
    return a.id == b.id && a.path == b.path;
}

}  // namespace

PlayQueue::PlayQueue(Output& output, const PlaybackState& live, QueueStore& store, Random& random)
    : output_(output), live_(live), store_(store), random_(random) {}

PlayQueue::~PlayQueue() {
    store_.forget(*this);
}

std::optional<int> PlayQueue::currentIndex() const {
    return live_.status().index;
}

std::optional<Track> PlayQueue::current() const {
    const auto index = currentIndex();
    if (!index || *index < 0 || size_t(*index) >= tracks_.size()) return std::nullopt;
    return tracks_[size_t(*index)];
}

void PlayQueue::write(std::vector<Track> tracks) {
    tracks_ = std::move(tracks);
    output_.queueChanged();
    store_.saveQueueSoon(*this);
}

void PlayQueue::handOver() {
    output_.handOver(tracks_);
}

void PlayQueue::play(const std::vector<Track>& tracks, int startAt) {
    if (tracks.empty()) return;
    // An index from outside that names no entry is refused rather than handed to the output.
    if (startAt < 0 || size_t(startAt) >= tracks.size()) return;
    userSkip_ = true;
    userStop_ = false;
    resume_.reset();
    unshuffled_.reset();
    shuffle_ = false;
    write(tracks);
    handOver();
    output_.send(CoreCommand::play(startAt, 0));
}

void PlayQueue::togglePlay() {
    const CoreStatus& status = live_.status();
    // Waited for, the output plays by itself once it takes audio: a press pauses, as while playing.
    if (status.playing || status.awaitingDevice) {
        output_.send(CoreCommand::pause(!status.paused));
        return;
    }
    if (tracks_.empty()) return;
    if (resume_ && resume_->first >= 0 && size_t(resume_->first) < tracks_.size()) {
        userSkip_ = true;
        output_.send(CoreCommand::play(resume_->first, resume_->second));
        return;
    }
    // Stopped where the output left off (a device that failed or took no
    // audio): Play goes on from the position shown, as after a pause.
    const int index = status.index.value_or(0);
    output_.send(CoreCommand::play(index, status.index ? goOnFrom(index, status.position, status.duration) : 0));
}

// An output waited for is on its way to playing: a Play leaves it to go on by
// itself, a Pause holds it as it would a playing one. A Pause that ended such
// a wait left nothing to resume: the Play starts again from the place shown.
void PlayQueue::resume() {
    const CoreStatus& status = live_.status();
    const bool underWay = status.playing || status.awaitingDevice;
    if (underWay && status.paused)
        output_.send(CoreCommand::pause(false));
    else if (!underWay)
        togglePlay();
}

void PlayQueue::pause() {
    const CoreStatus& status = live_.status();
    if ((status.playing || status.awaitingDevice) && !status.paused) output_.send(CoreCommand::pause(true));
}

double PlayQueue::goOnFrom(int index, double position, double duration) const {
    if (index < 0 || size_t(index) >= tracks_.size() || !std::isfinite(position)) return 0;
    if (!(duration > 0)) duration = tracks_[size_t(index)].duration;
    return position < duration - kRestoreTailSeconds ? std::max(position, 0.0) : 0.0;
}

void PlayQueue::next() {
    const auto index = currentIndex();
    if (!index) return;
    userSkip_ = true;
    resume_.reset();
    if (size_t(*index + 1) < tracks_.size() && *index + 1 >= 0) {
        output_.send(CoreCommand::play(*index + 1, 0));
        return;
    }
    if (repeat_ == RepeatMode::off || tracks_.empty()) return;
    output_.send(CoreCommand::play(0, 0));
}

void PlayQueue::previous() {
    const auto index = currentIndex();
    if (!index) return;
    userSkip_ = true;
    if (!resume_) {
        if (live_.status().position > kPreviousRestartSeconds || *index == 0)
            output_.send(CoreCommand::seek(0));
        else
            output_.send(CoreCommand::play(*index - 1, 0));
        return;
    }
    const int newIndex =
        resume_->second <= kPreviousRestartSeconds && *index != 0 ? resume_->first - 1 : resume_->first;
    resume_ = std::pair{std::max(newIndex, 0), 0.0};
    output_.resumeMoved();
    store_.savePosition(*this);
}

void PlayQueue::stop() {
    userStop_ = true;
    resume_.reset();
    output_.send(CoreCommand::stop());
}

void PlayQueue::seek(double seconds) {
    if (!std::isfinite(seconds)) return;  // a position from outside that is no number
    if (resume_ && output_.outputStill()) {
        resume_->second = std::max(seconds, 0.0);
        output_.resumeMoved();
        store_.savePosition(*this);
        return;
    }
    output_.send(CoreCommand::seek(seconds));
}

void PlayQueue::jump(int index) {
    if (index < 0 || size_t(index) >= tracks_.size()) return;
    userSkip_ = true;
    resume_.reset();
    output_.send(CoreCommand::play(index, 0));
}

void PlayQueue::toggleShuffle() {
    const int c = currentIndex().value_or(-1);
    if (shuffle_ && unshuffled_) {
        std::optional<Track> playing;
        if (c >= 0 && size_t(c) < tracks_.size()) playing = tracks_[size_t(c)];
        std::vector<Track> restored = std::move(*unshuffled_);
        unshuffled_.reset();
        shuffle_ = false;
        write(std::move(restored));
        handOver();
        if (playing) {
            auto it = std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.id == playing->id; });
            if (it != tracks_.end() && int(it - tracks_.begin()) != c)
                output_.send(CoreCommand::play(int(it - tracks_.begin()), live_.status().position));
        }
        return;
    }
    if (shuffle_ || tracks_.size() < 2) {
        // On without a saved order (switched on with fewer than two entries):
        // switching means off, and nothing is reordered; with fewer than two
        // entries there is nothing to reorder either.
        shuffle_ = !shuffle_;
        output_.queueChanged();
        store_.saveQueueSoon(*this);
        return;
    }
    const size_t k = std::min(size_t(c + 1), tracks_.size());
    std::vector<Track> order = tracks_;
    unshuffled_ = std::move(tracks_);
    // Fisher–Yates over the entries after the current one.
    for (size_t i = order.size() - 1; i > k; --i) {
        const size_t j = k + size_t(random_.below(i - k + 1));
        std::swap(order[i], order[j]);
    }
    shuffle_ = true;
    write(std::move(order));
    handOver();
}

void PlayQueue::playNext(const std::vector<Track>& tracks) {
    const int n = currentIndex().value_or(-1) + 1;
    const size_t at = std::min(size_t(std::max(n, 0)), tracks_.size());
    // While shuffled, the tracks also follow the current one in the saved
    // order, so that switching shuffle off does not drop them.
    if (unshuffled_) {
        auto after = unshuffled_->end();
        if (n >= 1 && size_t(n - 1) < tracks_.size()) {
            const Track& playing = tracks_[size_t(n - 1)];
            auto it = std::find_if(unshuffled_->begin(), unshuffled_->end(),
                                   [&](const Track& t) { return sameEntry(t, playing); });
            if (it != unshuffled_->end()) after = it + 1;
        }
        unshuffled_->insert(after, tracks.begin(), tracks.end());
    }
    std::vector<Track> updated = tracks_;
    updated.insert(updated.begin() + long(at), tracks.begin(), tracks.end());
    write(std::move(updated));
    handOver();
    if (!live_.status().playing) play(tracks_, n);
}

void PlayQueue::enqueue(const std::vector<Track>& tracks) {
    append(tracks);
    if (!live_.status().playing && tracks_.size() == tracks.size()) play(tracks_, 0);
}

void PlayQueue::append(const std::vector<Track>& tracks) {
    std::vector<Track> updated = tracks_;
    updated.insert(updated.end(), tracks.begin(), tracks.end());
    if (unshuffled_) unshuffled_->insert(unshuffled_->end(), tracks.begin(), tracks.end());
    write(std::move(updated));
    handOver();
}

void PlayQueue::remove(const std::set<int>& requested) {
    // Offsets that name no entry are dropped; the rest are removed.
    std::set<int> offsets;
    for (int o : requested)
        if (o >= 0 && size_t(o) < tracks_.size()) offsets.insert(o);
    if (offsets.empty()) return;
    const int c = currentIndex().value_or(-1);
    if (offsets.count(c)) return;
    std::vector<Track> kept;
    kept.reserve(tracks_.size() - offsets.size());
    for (size_t i = 0; i < tracks_.size(); ++i) {
        if (!offsets.count(int(i))) {
            kept.push_back(std::move(tracks_[i]));
            continue;
        }
        // While shuffled, a removed entry leaves the saved order too, so that
        // switching shuffle off does not bring it back.
        if (!unshuffled_) continue;
        const Track& gone = tracks_[i];
        auto it = std::find_if(unshuffled_->begin(), unshuffled_->end(),
                               [&](const Track& t) { return sameEntry(t, gone); });
        if (it != unshuffled_->end()) unshuffled_->erase(it);
    }
    write(std::move(kept));
    handOver();
    if (!resume_) {
        if (*offsets.begin() < c && live_.status().playing) {
            const int m = int(std::distance(offsets.begin(), offsets.lower_bound(c)));
            output_.send(CoreCommand::play(c - m, live_.status().position));
        }
        return;
    }
    resume_->first -= int(std::distance(offsets.begin(), offsets.lower_bound(resume_->first)));
}

void PlayQueue::retag(const std::vector<Track>& tracks) {
    bool changed = false;
    const auto take = [&](std::vector<Track>& entries) {
        for (Track& entry : entries)
            for (const Track& now : tracks)
                if (entry.path == now.path && !(entry == now)) {
                    entry = now;
                    changed = true;
                }
    };
    std::vector<Track> updated = tracks_;
    take(updated);
    if (unshuffled_) take(*unshuffled_);
    if (!changed) return;
    write(std::move(updated));
    handOver();
}

void PlayQueue::clear() {
    userStop_ = true;
    resume_.reset();
    unshuffled_.reset();
    shuffle_ = false;
    output_.send(CoreCommand::stop());
    write({});
    handOver();
}

void PlayQueue::clearUpcoming() {
    const auto index = currentIndex();
    if (!index || *index < 0) return;
    if (size_t(*index + 1) >= tracks_.size()) return;
    std::vector<Track> kept(tracks_.begin(), tracks_.begin() + *index + 1);
    unshuffled_.reset();
    shuffle_ = false;
    write(std::move(kept));
    handOver();
}

void PlayQueue::standIn(CoreStatus& s) {
    if (s.playing) {
        resume_.reset();
    } else if (resume_ && resume_->first >= 0 && size_t(resume_->first) < tracks_.size() && !s.loading) {
        const Track& t = tracks_[size_t(resume_->first)];
        s.index = resume_->first;
        s.trackID = t.id;
        s.position = resume_->second;
        s.duration = t.duration;
    }
}

std::optional<int> PlayQueue::repeatEntry(const CoreStatus& prev, const CoreStatus& s) const {
    // Repeat one: the output went on to the next entry by itself.
    if (!userSkip_ && repeat_ == RepeatMode::one && s.index && prev.index && s.playing && *s.index == *prev.index + 1)
        return *prev.index;
    // Playback that stands while its output is waited for has not ended.
    const bool ended = !s.playing && prev.playing && !userStop_ && !userSkip_ && !s.awaitingDevice;
    if (ended && repeat_ == RepeatMode::all && !tracks_.empty() && prev.index.value_or(0) >= int(tracks_.size()) - 1)
        return 0;
    // Repeat one also at the end of the queue, where the output stops instead of moving on.
    if (ended && repeat_ == RepeatMode::one && prev.index && *prev.index >= 0 && size_t(*prev.index) < tracks_.size())
        return *prev.index;
    return std::nullopt;
}

void PlayQueue::polled(const CoreStatus& prev, const CoreStatus& s) {
    if (!(s.index == prev.index && s.playing == prev.playing)) userSkip_ = false;
    if (!s.playing && prev.playing) userStop_ = false;
}

void PlayQueue::restore() {
    if (!store_.enabled()) return;
    auto snapshot = store_.load();
    if (!snapshot || snapshot->tracks.empty()) return;
    write(std::move(snapshot->tracks));
    handOver();
    if (snapshot->unshuffled && snapshot->shuffle) {
        unshuffled_ = std::move(snapshot->unshuffled);
        shuffle_ = true;
    }
    const auto index = snapshot->index;
    if (!index || *index < 0 || size_t(*index) >= tracks_.size()) return;
    resume_ = std::pair{*index, goOnFrom(*index, snapshot->position, 0)};
}

void PlayQueue::savePosition() {
    store_.savePosition(*this);
}

void PlayQueue::saveNow() {
    store_.saveNow(*this);
}

void PlayQueue::startSave() { store_.startSave(*this); }

void PlayQueue::awaitSaved() { store_.awaitSaved(); }

QueueSnapshot PlayQueue::queueSnapshot() const {
    QueueSnapshot snapshot;
    snapshot.tracks = tracks_;
    std::tie(snapshot.index, snapshot.position) = queuePoint();
    snapshot.shuffle = shuffle_;
    if (shuffle_) snapshot.unshuffled = unshuffled_;
    return snapshot;
}

std::pair<std::optional<int>, double> PlayQueue::queuePoint() const {
    if (resume_) return {resume_->first, resume_->second};
    return {live_.status().index, live_.status().position};
}

}  // namespace quavel
