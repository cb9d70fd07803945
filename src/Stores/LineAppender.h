#pragma once
// The one writer of an append-only log file. Lines are appended on the
// writer's own serial queue through an O_APPEND descriptor: the file is never
// truncated or rewritten, lines never interleave, and a last line that was cut
// off (a crash mid-write) is ended before the next line goes in.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/SerialQueue.h"

namespace quavel {

class LineAppender {
public:
    LineAppender(std::string path, std::string queueName);
    ~LineAppender();  // finishes the queued appends
    LineAppender(const LineAppender&) = delete;
    LineAppender& operator=(const LineAppender&) = delete;

    const std::string& path() const { return path_; }

    // Queues one line (without its line feed). Any thread.
    void append(std::string line);
    // Blocks until every line queued so far is written (or has failed).
    void wait();

    uint64_t linesWritten() const;
    std::string lastError() const;

private:
    void writePending();

    const std::string path_;
    mutable std::mutex mutex_;
    std::vector<std::string> pending_;  // guarded by mutex_
    bool scheduled_ = false;            // guarded by mutex_
    uint64_t written_ = 0;              // guarded by mutex_
    std::string lastError_;             // guarded by mutex_
    SerialQueue queue_;                 // last member: joined first
};

}  // namespace quavel
