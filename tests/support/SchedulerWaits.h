#pragma once
// When threads waited, ready to run, for a CPU: a busy machine keeps a sound
// server's threads (or the program's output thread) from running that long,
// and a stream runs dry if that outlasts what was queued. The kernel counts
// each thread's wait only once it runs again (its schedstat); read every
// millisecond, each new wait is placed where it ended: the span it lasted
// before the read that saw it. Sampled on a real-time thread of its own, so
// that the load measured does not delay the measure.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quavel::test {

class SchedulerWaits {
public:
    using Clock = std::chrono::steady_clock;
    // Whose waits: every thread of the watched process (the server), this
    // process's output threads (named "Quavel.output"), or its other threads
    // (the decoder, a sound library's own, …) but the watch's.
    enum class Who { server, output, program };

    // Watches the threads of `server` (none when it is -1) and this
    // process's, from now until stop() or the end.
    explicit SchedulerWaits(pid_t server);
    ~SchedulerWaits();
    SchedulerWaits(const SchedulerWaits&) = delete;
    SchedulerWaits& operator=(const SchedulerWaits&) = delete;

    // Ends the watch; what was seen stays to be asked.
    void stop();
    // A span `who` could not run besides its waits for a CPU (a hold the test
    // made), counted as one.
    void addHeld(Who who, Clock::time_point from, Clock::time_point to);
    // Seconds within [from, to] that any thread of `who` waited (spans of
    // several threads at once counted once).
    double waited(Who who, Clock::time_point from, Clock::time_point to) const;
    // False when the kernel told nothing (no schedstat): nothing can be charged.
    bool measured() const { return measured_; }

private:
    struct Span {
        Who who;
        Clock::time_point from, to;
    };
    struct Watched {
        Who who;
        pid_t tid;
        int fd;
        unsigned long long waited;  // ns, at the last read
    };
    void run();
    void list(std::vector<Watched>& watched) const;

    pid_t server_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> measured_{false};
    mutable std::mutex mutex_;
    std::vector<Span> spans_;
    std::thread thread_;
};

}  // namespace quavel::test
