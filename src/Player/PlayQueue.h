#pragma once
// The play queue: its entries in play order, the order before shuffling, the
// repeat mode, the resume point that stands in for the output while nothing
// plays, and the transport commands that move through it. It decides which
// command goes to the output and hands it to an Output (the player), which
// knows where commands go. Saved and restored through the QueueStore.
// Main thread.

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Records/EngineTypes.h"
#include "Records/PlayerValues.h"
#include "Records/Track.h"
#include "Stores/QueueSnapshot.h"

namespace quavel {

class PlaybackState;
class QueueStore;
class Random;

class PlayQueue : public QueueSnapshotSource {
public:
    static constexpr double kPreviousRestartSeconds = 3.0;
    // A saved or stopped position this close to its track's end is a track
    // that ran out: Play starts it over. A pause a second before the end is kept.
    static constexpr double kRestoreTailSeconds = 0.5;

    // Where the queue's changes go.
    class Output {
    public:
        virtual ~Output() = default;
        // The entries or the shuffle flag changed.
        virtual void queueChanged() = 0;
        // The resume point moved while nothing plays (the next status shows it).
        virtual void resumeMoved() = 0;
        // The outputs' copy of the queue, handed over before any command that indexes it.
        virtual void handOver(const std::vector<Track>& tracks) = 0;
        virtual void send(const CoreCommand& command) = 0;
        // Nothing plays on the output that would take a seek: it moves the resume point instead.
        virtual bool outputStill() const = 0;
    };

    // `live` is the published status of the last tick: its index is the current entry.
    PlayQueue(Output& output, const PlaybackState& live, QueueStore& store, Random& random);
    ~PlayQueue() override;  // drops a save scheduled for this queue
    PlayQueue(const PlayQueue&) = delete;
    PlayQueue& operator=(const PlayQueue&) = delete;

    const std::vector<Track>& tracks() const { return tracks_; }
    bool shuffle() const { return shuffle_; }
    const std::optional<std::vector<Track>>& unshuffled() const { return unshuffled_; }
    RepeatMode repeat() const { return repeat_; }
    void setRepeat(RepeatMode mode) { repeat_ = mode; }
    // (index, seconds) to play from when playback next starts.
    const std::optional<std::pair<int, double>>& resumePoint() const { return resume_; }
    void setResumePoint(std::optional<std::pair<int, double>> point) { resume_ = point; }
    // The entry of the current index; none when the index names no entry.
    std::optional<Track> current() const;

    // The output was stopped by a command (a stop, a hand-over, a lost
    // device): the end of playback that follows is no end of the queue.
    void outputStopped() { userStop_ = true; }

    // ---- Transport ----
    void play(const std::vector<Track>& tracks, int startAt);
    void togglePlay();
    void resume();
    void pause();
    void next();
    void previous();
    void stop();
    void seek(double seconds);
    void jump(int index);
    void toggleShuffle();
    // After the current entry, and after it in the order before shuffling too.
    void playNext(const std::vector<Track>& tracks);
    void enqueue(const std::vector<Track>& tracks);
    // Appends without touching playback.
    void append(const std::vector<Track>& tracks);
    void remove(const std::set<int>& offsets);
    void clear();
    void clearUpcoming();
    // The entries of these tracks' files (by path), in the order before
    // shuffling too, become them; the output's list follows. Playback goes on.
    void retag(const std::vector<Track>& tracks);

    // ---- The status poll ----
    // Clears the resume point once the output plays; while it does not, the
    // resume point's entry and position stand in for the status's.
    void standIn(CoreStatus& status);
    // The entry repeat sends the output back to after the status moved from
    // `prev` to `now` by itself; none when repeat does nothing.
    std::optional<int> repeatEntry(const CoreStatus& prev, const CoreStatus& now) const;
    // Spends the command flags once the output has followed the command.
    void polled(const CoreStatus& prev, const CoreStatus& now);

    // ---- Saving ----
    // The saved queue at start-up, with its resume point.
    void restore();
    void savePosition();
    void saveNow();
    // saveNow() in two steps (see QueueStore::startSave).
    void startSave();
    void awaitSaved();
    QueueSnapshot queueSnapshot() const override;
    std::pair<std::optional<int>, double> queuePoint() const override;

private:
    void write(std::vector<Track> tracks);
    void handOver();
    std::optional<int> currentIndex() const;
    // Where entry `index` goes on from a stop at `position`: there, or its
    // start when the position is no number or the track ran out (`duration`,
    // or the entry's own when that is unknown).
    double goOnFrom(int index, double position, double duration) const;

    Output& output_;
    const PlaybackState& live_;
    QueueStore& store_;
    Random& random_;

    std::vector<Track> tracks_;
    std::optional<std::vector<Track>> unshuffled_;
    bool shuffle_ = false;
    RepeatMode repeat_ = RepeatMode::off;
    std::optional<std::pair<int, double>> resume_;  // (index, seconds)
    // Set by commands that move or stop the output, so that repeat does not
    // undo them; spent by the poll once the output has followed.
    bool userSkip_ = false;
    bool userStop_ = false;
};

}  // namespace quavel
