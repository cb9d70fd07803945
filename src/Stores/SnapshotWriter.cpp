/*
 * Encodes and writes one file's snapshots on a serial queue, away from the submitting thread.
 * submit() puts the encoder in a single slot and schedules a task unless one is already waiting;
 * runPending() empties the slot, encodes and writes. The mutex covers only the shared fields and
 * is released during the slow work, so submit() does not wait for the disk.
 */
#include "Stores/SnapshotWriter.h"

#include <sys/stat.h>

#include <cerrno>

#include <QDebug>

#include "Platform/AtomicFile.h"

namespace quavel {

SnapshotWriter::SnapshotWriter(std::string path, std::string queueName)
    : path_(std::move(path)), queue_(std::move(queueName)) {}

SnapshotWriter::~SnapshotWriter() = default;

void SnapshotWriter::submit(Encoder encode) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(encode);
    if (scheduled_) return;  // the queued task will pick up the newer snapshot
    scheduled_ = true;
    queue_.async([this] { runPending(); });
}

void SnapshotWriter::runPending() {
    Encoder encode;
    bool guard = false;
    {
        std::lock_guard lock(mutex_);
        encode = std::move(pending_);
        pending_ = nullptr;
        // Cleared under the same lock that empties the slot: a submit() during the encoding below
        // then schedules a task of its own. Cleared later, that newer snapshot could sit in the
        // slot with no task to take it.
        scheduled_ = false;
        guard = guard_;
    }
    if (!encode) return;

    std::string error;
    struct stat st {};
    if (guard && ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) guard = false;  // gone meanwhile
    if (guard) {
        if (AtomicFile::moveAside(path_, &error).empty()) {
            qWarning("Not saving %s: the unreadable file is still in place (%s)", path_.c_str(),
                     error.c_str());
            std::lock_guard lock(mutex_);
            lastError_ = error;
            return;
        }
        std::lock_guard lock(mutex_);
        guard_ = false;
    }

    std::optional<std::string> bytes;
    try {
        bytes = encode();
    } catch (const std::exception& e) {
        error = e.what();
    }
    // An encoder that returns nullopt without throwing skips the write with no log line.
    if (!bytes) {
        if (!error.empty()) qWarning("Cannot encode %s: %s", path_.c_str(), error.c_str());
        std::lock_guard lock(mutex_);
        lastError_ = error;
        return;
    }
    const bool ok = AtomicFile::write(path_, *bytes, -1, &error);
    if (!ok) qWarning("Cannot save %s: %s", path_.c_str(), error.c_str());
    std::lock_guard lock(mutex_);
    if (ok)
        ++writes_;
    else
        lastError_ = error;
}

void SnapshotWriter::wait() {
    // The queue is serial, so this empty task runs only after the ones queued before it.
    queue_.sync([] {});
}

void SnapshotWriter::guardUnreadableFile() {
    std::lock_guard lock(mutex_);
    guard_ = true;
}

uint64_t SnapshotWriter::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::string SnapshotWriter::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace quavel
