#pragma once
// The queue player over the sound server: a worker thread, "Quavel.airplay",
// decodes the items in order with FFmpeg, makes them 16-bit 44.1 kHz stereo
// and writes them, one after the other without a gap, to one playback
// stream on the chosen sink. It follows what the sink has played to tell
// when an item has been heard to its end.
//
// Main thread: every QueuePlayer call and every event. The worker shares
// the fields marked below under `mutex_`.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Network/QueuePlayer.h"

namespace quavel {

namespace pulse {
class PulseOutput;
}

class PulseQueuePlayer : public QueuePlayer {
public:
    explicit PulseQueuePlayer(std::string sink);
    ~PulseQueuePlayer() override;

    void setEvents(Events events) override { events_ = std::move(events); }
    std::optional<std::string> unavailable() override;
    Item append(const std::string& path) override;
    std::vector<Item> items() const override;
    void remove(Item item) override;
    void removeAll() override;
    void setPlaying(bool playing) override;
    void seek(double seconds) override;
    double currentTime() const override;
    bool waitingToPlay() const override;
    void setVolume(double volume) override;
    void setSink(const std::string& sink) override;
    // Its thread is waited for limits::kQueueEndSeconds at most: a sound
    // server that stopped answering holds a call to it no longer than
    // limits::kServerAnswerSeconds, and the thread is joined by the
    // destructor then.
    void end() override;

private:
    struct Entry {
        Item id;
        std::string path;
    };
    void run();                // the worker thread

    void changed();             // wakes the worker
    // Any thread: the item ended (no reason) or failed, told on the main thread.
    void tell(Item item, const std::optional<std::string>& reason);
    void advance(Item item);    // main thread: the item leaves

    Events events_;
    Item nextID_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> items_;                  // guarded by mutex_
    std::optional<double> seekTo_;             // guarded by mutex_; for the first item
    std::string sink_;                         // guarded by mutex_
    double volume_ = 1;                        // guarded by mutex_
    std::shared_ptr<pulse::PulseOutput> out_;  // guarded by mutex_; made on first need
    std::optional<Item> heardItem_;            // guarded by mutex_: the item the sink plays
    double heardSeconds_ = 0;                  // guarded by mutex_
    std::atomic<bool> playing_{false};
    std::atomic<bool> quit_{false};
    bool returned_ = false;                    // guarded by mutex_: the worker returned
    std::condition_variable returnedCv_;       // the worker returned
    std::atomic<uint64_t> generation_{0};      // a new stream is needed (seek, removal, clear)
    std::atomic<uint64_t> itemsVersion_{0};    // the list changed
    std::thread thread_;
};

}  // namespace quavel
