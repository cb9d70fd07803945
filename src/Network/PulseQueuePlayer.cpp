/*
 * Plays a queue of files through one continuous PulseAudio stream, so that each item starts at the
 * frame where the one before it ended. The public methods change the shared list, position and
 * settings, then wake the thread; run() compares them with what it has sent on each pass and
 * decodes, converts and writes accordingly. Ends and failures travel back through tell() to the
 * main thread, which raises the event and then removes the item. mutex_ guards the list, the heard
 * time and the shared output, and is released around calls into that output.
 */
#include "Network/PulseQueuePlayer.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Engine/DecoderFactory.h"
#include "Network/StereoPCM16.h"
#include "Platform/CallLimits.h"
#include "Platform/MainLoop.h"
#include "Platform/Pulse/PulseOutput.h"
#include "Platform/ThreadTop.h"
#include "Records/Loc.h"

namespace quavel {
namespace {

constexpr int64_t kChunk = 4096;  // frames decoded at a time
constexpr int kRate = pulse::PulseOutput::kRate;

// An item whose audio is in the stream: from `start` to `end` (frames of the
// stream; `end` unknown while it is still being written), from `offset`
// seconds into its file.
struct InStream {
    QueuePlayer::Item id;
    uint64_t start;
    std::optional<uint64_t> end;
    double offset;
};

}  // namespace

std::unique_ptr<QueuePlayer> QueuePlayer::pulse(const std::string& sink) {
    return std::make_unique<PulseQueuePlayer>(sink);
}

PulseQueuePlayer::PulseQueuePlayer(std::string sink) : sink_(std::move(sink)) {
    // The thread starts in the constructor's body, when every member it reads has already been
    // built.
    thread_ = std::thread([this] {
        try {
            run();
        } catch (...) {
            // Every item still queued fails, saying why.
            const std::string what = caughtAtThreadTop("Quavel.airplay");
            std::lock_guard lock(mutex_);
            for (const Entry& e : items_) tell(e.id, what);
        }
        {
            // Set under the mutex that end() waits with, so that its wait cannot miss the change.
            std::lock_guard lock(mutex_);
            returned_ = true;
        }
        returnedCv_.notify_all();
    });
    // Named from its start, not with its maker's name until it first runs.
    pthread_setname_np(thread_.native_handle(), "Quavel.airplay");
}

// Reports an item from the player's thread: with a reason it failed, without one it ended. The
// posted call may run after the player is gone, so alive_ is checked before any member is touched.
// The event comes before advance(), so its handler still finds the item in items().
void PulseQueuePlayer::tell(Item item, const std::optional<std::string>& reason) {
    MainLoop::post([this, alive = std::weak_ptr<bool>(alive_), item, reason] {
        if (alive.expired()) return;
        if (reason && events_.failed) events_.failed(item, reason);
        else if (!reason && events_.ended) events_.ended(item);
        advance(item);
    });
}

// Waits for the thread without a limit, unlike end(). It also joins a thread that end() gave up
// waiting for.
PulseQueuePlayer::~PulseQueuePlayer() {
    quit_ = true;
    changed();
    if (thread_.joinable()) thread_.join();
}

// Waits at most kQueueEndSeconds and joins only a thread whose run() has returned, so the join
// itself is short. After a timeout the thread stays joinable.
void PulseQueuePlayer::end() {
    quit_ = true;
    changed();
    std::unique_lock lock(mutex_);
    const bool returned = returnedCv_.wait_for(lock, std::chrono::duration<double>(limits::kQueueEndSeconds),
                                               [this] { return returned_; });
    lock.unlock();
    if (returned && thread_.joinable()) thread_.join();
}

// The thread may be waiting on wake_ or be busy inside the output, so both are signalled. The
// output is copied under the lock and woken outside it; the shared pointer keeps it alive if run()
// drops it meanwhile.
void PulseQueuePlayer::changed() {
    std::shared_ptr<pulse::PulseOutput> out;
    {
        std::lock_guard lock(mutex_);
        out = out_;
    }
    wake_.notify_all();
    if (out) out->wake();
}

// Tests for a sound server by connecting to it. A connection that succeeds is kept in out_, where
// run() picks it up instead of making its own.
std::optional<std::string> PulseQueuePlayer::unavailable() {
    {
        std::lock_guard lock(mutex_);
        if (out_) return std::nullopt;
    }
    try {
        auto out = std::make_shared<pulse::PulseOutput>("Quavel");
        std::lock_guard lock(mutex_);
        out_ = std::move(out);
        return std::nullopt;
    } catch (const pulse::PulseError&) {
        return Loc::translate("no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha");
    }
}

QueuePlayer::Item PulseQueuePlayer::append(const std::string& path) {
    // run() reads id 0 as "no item", so 0 must not be handed out.
    const Item id = nextID_++;
    {
        std::lock_guard lock(mutex_);
        items_.push_back({id, path});
    }
    // A changed version makes the condition of a drain in run() false, so the new item can follow.
    ++itemsVersion_;
    changed();
    return id;
}

std::vector<QueuePlayer::Item> PulseQueuePlayer::items() const {
    std::lock_guard lock(mutex_);
    std::vector<Item> out;
    for (const Entry& e : items_) out.push_back(e.id);
    return out;
}

// Leaves generation_ alone: the stream starts again only when run() finds that the item is still
// in it. Removing one that has ended, or was not sent yet, does not interrupt the sound.
void PulseQueuePlayer::remove(Item item) {
    {
        std::lock_guard lock(mutex_);
        items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Entry& e) { return e.id == item; }),
                     items_.end());
    }
    ++itemsVersion_;
    changed();
}

void PulseQueuePlayer::removeAll() {
    {
        std::lock_guard lock(mutex_);
        items_.clear();
        seekTo_.reset();
        heardItem_.reset();
        heardSeconds_ = 0;
    }
    ++itemsVersion_;
    // Unlike remove(), this makes run() discard everything already sent or decoded.
    ++generation_;
    changed();
}

void PulseQueuePlayer::advance(Item item) {
    remove(item);
}

void PulseQueuePlayer::setPlaying(bool playing) {
    playing_ = playing;
    changed();
}

// Seeks within the first item; with an empty queue nothing happens, and a negative time counts as
// 0. The target is entered as the time heard at once, so currentTime() shows it before any sound
// from there has played.
void PulseQueuePlayer::seek(double seconds) {
    {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return;
        seekTo_ = std::max(seconds, 0.0);
        heardItem_ = items_.front().id;
        heardSeconds_ = *seekTo_;
    }
    // Raised after the target is stored, so a pass that sees the new generation sees the target
    // too.
    ++generation_;
    changed();
}

double PulseQueuePlayer::currentTime() const {
    std::lock_guard lock(mutex_);
    // Until the first item is heard, heardSeconds_ still belongs to an earlier one and must not be
    // shown as its time.
    if (items_.empty() || heardItem_ != items_.front().id) return seekTo_.value_or(0);
    return heardSeconds_;
}

bool PulseQueuePlayer::waitingToPlay() const {
    std::lock_guard lock(mutex_);
    return playing_ && !items_.empty() && heardItem_ != items_.front().id;
}

// The value is stored even without an output, because run() hands it to open() whenever it opens
// the stream. setSink() works the same way.
void PulseQueuePlayer::setVolume(double volume) {
    std::shared_ptr<pulse::PulseOutput> out;
    {
        std::lock_guard lock(mutex_);
        volume_ = volume;
        out = out_;
    }
    if (out) out->setVolume(volume);
}

void PulseQueuePlayer::setSink(const std::string& sink) {
    std::shared_ptr<pulse::PulseOutput> out;
    {
        std::lock_guard lock(mutex_);
        sink_ = sink;
        out = out_;
    }
    if (out) out->moveTo(sink);
}

void PulseQueuePlayer::run() {
    // Differs from the first real generation, so the first pass begins with a restart.
    uint64_t generation = UINT64_MAX;
    std::shared_ptr<pulse::PulseOutput> out;
    std::deque<InStream> stream;            // items in the stream, in order
    std::set<Item> done;                    // told ended or failed, not yet removed by the main thread
    uint64_t written = 0;                   // frames written to the stream
    std::unique_ptr<TrackDecoder> file;
    std::unique_ptr<StereoPCM16> convert;
    std::vector<float> decoded;
    std::string pcm;                        // converted, not yet written
    std::optional<std::pair<Item, std::string>> failure;  // told once the items before it are heard

    auto post = [this](Item item, const std::optional<std::string>& reason) { tell(item, reason); };
    // Drops the stream and all work in progress. Frame positions count from the start of a stream,
    // so written returns to 0. `done` is kept: its items have been reported and must not be played
    // again.
    auto restart = [&] {
        if (out) out->close();
        stream.clear();
        written = 0;
        file.reset();
        convert.reset();
        pcm.clear();
        failure.reset();
    };
    // The items whose end the sink has played: told, and the time heard
    // published. After a drain everything written has been played, though
    // the stream's clock still counts the sink's latency.
    auto follow = [&](bool drained) {
        const uint64_t played = drained ? written : out && out->isOpen() ? out->playedFrames() : 0;
        // Several short items may end in one pass. If one item ends at frame 1000 and 1200 are
        // played, it is told as ended, and the next, starting at 1000, has been heard for 200
        // frames.
        while (!stream.empty() && stream.front().end && played >= *stream.front().end) {
            done.insert(stream.front().id);
            post(stream.front().id, std::nullopt);
            stream.pop_front();
        }
        std::lock_guard lock(mutex_);
        // Strictly greater: an item becomes the one heard only once a frame of it has played,
        // until which the previous values stand.
        if (!stream.empty() && played > stream.front().start) {
            heardItem_ = stream.front().id;
            heardSeconds_ = stream.front().offset + double(played - stream.front().start) / kRate;
        }
    };

    for (;;) {
        Entry next{0, {}};
        std::optional<double> seekTo;
        bool listChanged = false;
        {
            std::unique_lock lock(mutex_);
            if (quit_) break;
            if (generation != generation_) {
                generation = generation_;
                // Closing the output can take time, and the main thread must not wait on the mutex
                // meanwhile.
                lock.unlock();
                restart();
                lock.lock();
            }
            // Forget what the main thread has removed.
            for (auto it = done.begin(); it != done.end();)
                it = std::any_of(items_.begin(), items_.end(), [&](const Entry& e) { return e.id == *it; }) ? std::next(it) : done.erase(it);
            // The stream must hold the leading items, in their order.
            std::vector<Item> live;
            for (const Entry& e : items_)
                if (!done.count(e.id)) live.push_back(e.id);
            // The stream must be a prefix of the live items. With 1 and 2 sent, a list of 1, 2, 3
            // is fine, but 1, 3 differs at the second place and forces a restart.
            for (size_t k = 0; k < stream.size(); ++k)
                if (k >= live.size() || live[k] != stream[k].id) listChanged = true;
            // One file is open at a time: the next is chosen once the current one is read to its
            // end, which may be well before its sound has played.
            if (!listChanged && !file && !failure) {
                if (stream.size() < live.size()) {
                    const Item id = live[stream.size()];
                    next = *std::find_if(items_.begin(), items_.end(), [&](const Entry& e) { return e.id == id; });
                    if (stream.empty()) seekTo = std::exchange(seekTo_, std::nullopt);
                }
            }
            if (!out) out = out_;
            if (!playing_ || (live.empty() && stream.empty()) ||
                (!file && next.id == 0 && stream.empty() && !failure)) {
                // Paused, or nothing to open, write or report. The stream is corked rather than
                // closed, so what it holds remains for when playing resumes.
                if (out && out->isOpen()) {
                    lock.unlock();
                    out->cork(true);
                    lock.lock();
                }
                // changed() ends this wait early; the limit makes the loop look at the state again
                // even without a signal.
                wake_.wait_for(lock, std::chrono::milliseconds(100));
                continue;
            }
        }
        if (listChanged) {
            // An item already sent was taken away: start again from where the first one is heard.
            const double at = currentTime();
            restart();
            std::lock_guard lock(mutex_);
            if (!items_.empty()) seekTo_ = at;
            continue;
        }
        if (failure && stream.empty()) {
            // Keeps the item from being chosen again before the main thread has removed it.
            done.insert(failure->first);
            post(failure->first, failure->second);
            failure.reset();
            continue;
        }
        if (!out) {
            try {
                auto made = std::make_shared<pulse::PulseOutput>("Quavel");
                std::lock_guard lock(mutex_);
                // Shared, so that changed(), setVolume() and setSink() reach the same output.
                out_ = made;
                out = made;
            } catch (const pulse::PulseError& e) {
                if (next.id) {
                    done.insert(next.id);
                    post(next.id, Loc::translate("no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha"));
                }
                continue;
            }
        }
        if (next.id) {
            try {
                file = DecoderFactory::openPcm(next.path);
                // Seconds become frames at the decoder's rate, not the stream's: 2.5 s at 44100 Hz
                // is frame 110250.
                if (seekTo) file->seek(int64_t(std::llround(*seekTo * file->outputRate())));
                convert = std::make_unique<StereoPCM16>(file->outputRate(), file->channels());
                // Entered only after the file has opened, so a failed one never takes a place in
                // the stream. Its start is the number of frames written so far, right behind the
                // previous item.
                stream.push_back({next.id, written, std::nullopt, seekTo.value_or(0)});
            } catch (const std::exception& e) {
                file.reset();
                failure = {next.id, e.what()};
                continue;
            }
        }
        if (!out->isOpen()) {
            std::string sink;
            double volume;
            {
                // Copied under the lock so that open() runs without it.
                std::lock_guard lock(mutex_);
                sink = sink_;
                volume = volume_;
            }
            try {
                out->open(sink, volume);
            } catch (const pulse::PulseError& e) {
                // The sink is gone: the current item cannot be heard.
                const Item id = stream.empty() ? next.id : stream.front().id;
                restart();
                if (id) {
                    done.insert(id);
                    post(id, std::string(e.what()));
                }
                continue;
            }
        }
        out->cork(false);
        // A write may take only part of pcm; the rest must go out before more is decoded.
        if (pcm.empty() && file) {
            decoded.resize(size_t(kChunk * file->channels()));
            int64_t n = 0;
            try {
                n = file->read(decoded.data(), kChunk);
            } catch (const std::exception& e) {
                n = 0;
                failure = {stream.back().id, e.what()};
            }
            if (n > 0) convert->convert(decoded.data(), n, pcm);
            if (n == 0) {
                // The converter may still hold samples, and they belong to this item, so its end
                // is computed after them: 10000 frames written and 100 left in pcm give 10100.
                convert->finish(pcm);
                stream.back().end = written + pcm.size() / pulse::PulseOutput::kFrameBytes;
                file.reset();
            }
        }
        if (out->broken()) {
            // The sound server went away: the item heard now is lost, and the
            // next one tries a new connection.
            const Item id = stream.empty() ? next.id : stream.front().id;
            restart();
            // Both references must go, or the next pass would take the broken output back from
            // out_.
            out.reset();
            {
                std::lock_guard lock(mutex_);
                out_.reset();
            }
            if (id) {
                done.insert(id);
                post(id, Loc::translate("se ha perdido la conexión con el servidor de sonido"));
            }
            continue;
        }
        const uint64_t g = generation;
        // Read before the list is checked below: an item appended after that check changes the
        // version and so ends the drain.
        const uint64_t version = itemsVersion_;
        if (!pcm.empty()) {
            const size_t n = out->write(pcm.data(), pcm.size(), [&] {
                return !quit_ && generation_ == g && playing_;
            });
            // Only what the output took is counted. The remainder stays in pcm for the next pass,
            // unless a restart clears it.
            written += n / pulse::PulseOutput::kFrameBytes;
            pcm.erase(0, n);
        } else if (!file && !stream.empty()) {
            // Everything is sent: let the sink play it out, unless the list grows meanwhile.
            bool more = false;
            {
                std::lock_guard lock(mutex_);
                // Looks for an item neither reported nor in the stream; if there is one, draining
                // would leave a gap before it.
                more = std::any_of(items_.begin(), items_.end(), [&](const Entry& e) {
                    return !done.count(e.id) && std::none_of(stream.begin(), stream.end(), [&](const InStream& s) { return s.id == e.id; });
                });
            }
            if (!more && out->drain([&] { return !quit_ && generation_ == g && playing_ && itemsVersion_ == version; })) {
                follow(true);
                continue;
            }
        }
        // Runs after a partial write or an interrupted drain too, so ends and the time heard
        // follow the output's clock.
        follow(false);
    }
    restart();
}

}  // namespace quavel
