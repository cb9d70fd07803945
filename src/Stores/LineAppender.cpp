/*
 * Appends lines to a file in batches, off the calling thread. append() stores a line in pending_
 * and queues writePending() unless a run is already waiting; that run takes the whole batch under
 * the mutex, then does its file work without holding it, so callers do not wait for the disk. The
 * outcome goes back under the mutex, as a line count or an error text.
 */
#include "Stores/LineAppender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDebug>

#include "Platform/SelfWrites.h"
#include "Platform/SystemError.h"
#include "Platform/UniqueFd.h"

namespace quavel {

LineAppender::LineAppender(std::string path, std::string queueName)
    : path_(std::move(path)), queue_(std::move(queueName)) {}

LineAppender::~LineAppender() = default;

void LineAppender::append(std::string line) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(line));
    // The waiting run will take this line too: three quick calls before it starts give one run
    // with three lines.
    if (scheduled_) return;
    scheduled_ = true;
    queue_.async([this] { writePending(); });
}

void LineAppender::writePending() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        lines.swap(pending_);
        // Cleared in the same locked section as the swap, so a line arriving from here on queues
        // its own run. Cleared later, lines added during the write would be left with no run to
        // take them.
        scheduled_ = false;
    }
    if (lines.empty()) return;

    std::string error;
    auto fail = [&](const char* call, int err) {
        error = errnoText(call, path_, err);
        qWarning("Cannot append to the log: %s", error.c_str());
        std::lock_guard lock(mutex_);
        lastError_ = error;
    };

    const SelfWrites::Scope own(path_);  // not a change for the folder watcher
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return fail("open", errno);

    std::string bytes;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("fstat", errno);
    if (st.st_size > 0) {
        // Preset to a line feed, so a failed pread adds no break.
        char last = '\n';
        if (::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
            bytes.push_back('\n');  // end the torn line so the new one stays whole
    }
    for (const auto& line : lines) {
        bytes += line;
        bytes.push_back('\n');
    }

    // O_APPEND puts every write at the end; a short write continues there.
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write", errno);
        }
        rest.remove_prefix(size_t(n));
    }
    if (const int err = fd.close()) return fail("close", err);
    std::lock_guard lock(mutex_);
    written_ += lines.size();
}

void LineAppender::wait() {
    // The queue is serial, so this empty job runs only after the writes queued before it.
    queue_.sync([] {});
}

uint64_t LineAppender::linesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::string LineAppender::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace quavel
