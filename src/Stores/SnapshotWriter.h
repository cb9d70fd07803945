#pragma once
// The one writer of one user-data file. Each submitted snapshot replaces the
// file atomically, on the writer's own serial queue, so writes land in the
// order they were asked for; a snapshot still waiting when a newer one arrives
// is dropped, so a burst of changes costs one write and the newest one wins.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/SerialQueue.h"

namespace quavel {

class SnapshotWriter {
public:
    // Makes the bytes to write, on the writer's queue; nullopt skips the write.
    using Encoder = std::function<std::optional<std::string>()>;

    // queueName names the writer's thread.
    SnapshotWriter(std::string path, std::string queueName);
    ~SnapshotWriter();  // finishes the queued write
    SnapshotWriter(const SnapshotWriter&) = delete;
    SnapshotWriter& operator=(const SnapshotWriter&) = delete;

    const std::string& path() const { return path_; }

    // Queues a write of what encode returns. Any thread.
    void submit(Encoder encode);

    // Blocks until everything submitted so far is on disk (or has failed).
    // Not to be called from the writer's own queue.
    void wait();

    // The file at path() could not be read or decoded and could not be moved
    // aside either: every write first tries the move again and is skipped
    // while it fails, so the user's old file is never overwritten.
    void guardUnreadableFile();

    // Snapshots written successfully so far; the last write error, if any.
    uint64_t writes() const;
    std::string lastError() const;

private:
    void runPending();

    const std::string path_;
    mutable std::mutex mutex_;
    Encoder pending_;             // guarded by mutex_
    bool scheduled_ = false;      // guarded by mutex_: a task will take pending_
    bool guard_ = false;          // guarded by mutex_
    uint64_t writes_ = 0;         // guarded by mutex_
    std::string lastError_;       // guarded by mutex_
    SerialQueue queue_;           // last member: joined first, while the rest still exists
};

}  // namespace quavel
