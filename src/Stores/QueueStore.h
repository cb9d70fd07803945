#pragma once
// The play queue across launches: the tracks, the shuffle flag and the order
// before shuffling go to "queue.json" in the support folder (written 1.0 s
// after the last change, atomically, on "Quavel.queueStore"); the current
// entry and position go to the settings "queueIndex" and "queuePosition", so
// the frequent position saves never rewrite the queue. "rememberQueue" (on
// when missing or not a Boolean) switches all of it on and off.
// Main thread, except the file writes.

#include <optional>
#include <string>

#include "Platform/Debounce.h"
#include "Stores/QueueSnapshot.h"
#include "Stores/SnapshotWriter.h"

namespace quavel {

class Clock;
class Settings;

class QueueStore {
public:
    static constexpr double kSaveDelay = 1.0;

    // The process-wide store on "queue.json" in the support folder and the shared settings.
    static QueueStore& shared();
    QueueStore(std::string filePath, Settings& settings, const Clock& clock);
    ~QueueStore();  // writes a pending save

    const std::string& filePath() const { return writer_.path(); }
    // "rememberQueue", read afresh on every use.
    bool enabled() const;

    // A full save 1.0 s from now, replacing one already scheduled; it hands
    // the snapshot to the writer without waiting for the disk.
    void saveQueueSoon(const QueueSnapshotSource& source);
    // Saves at once (or clears, when remembering is off) and returns once the file is on disk.
    void saveNow(const QueueSnapshotSource& source);
    // saveNow() in two steps: the snapshot taken and handed to the writer,
    // then the wait until it is on disk.
    void startSave(const QueueSnapshotSource& source);
    void awaitSaved();
    // Stores the current entry and position; nothing when remembering is off.
    void savePosition(const QueueSnapshotSource& source);
    // The saved queue; nothing when the file is missing or does not decode
    // (an undecodable file is moved aside first).
    std::optional<QueueSnapshot> load();
    // Removes the file (after any write under way) and both position settings.
    void clear();
    // The source is going away: a save scheduled for it is dropped.
    void forget(const QueueSnapshotSource& source);

    // Runs the scheduled save when its delay has passed (for a manual clock).
    bool saveIfDue() { return debounce_.fireIfDue(); }
    bool savePending() const { return debounce_.pending(); }
    const SnapshotWriter& writer() const { return writer_; }
    // Blocks until every save handed to the writer is on disk.
    void waitForDisk() { writer_.wait(); }

    // The file's JSON text for a snapshot, and its decoding (throws on a
    // malformed file, a missing required key or a track that does not decode).
    static std::string encode(const QueueSnapshot& snapshot);
    static QueueSnapshot decode(const std::string& bytes);

private:
    Settings& settings_;
    const QueueSnapshotSource* pendingSource_ = nullptr;  // main thread
    SnapshotWriter writer_;
    Debounce debounce_;
};

}  // namespace quavel
