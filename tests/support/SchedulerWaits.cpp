/*
 * Samples, from a thread of its own, how long other threads stood ready without a CPU, and answers
 * how much of a given interval those waits cover. run() holds one open schedstat file per watched
 * thread and turns each growth of its counter into a span; list() adds newly found threads;
 * waited() clips and merges the spans. The mutex guards the spans, which the sampling thread and
 * callers share, while the watched list stays local to run().
 */
#include "support/SchedulerWaits.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/AudioPriority.h"
#include "support/AudioFixtures.h"

namespace quavel::test {

namespace {

constexpr long kEveryNs = 1000000;  // how often each thread's count is read
constexpr int kListEvery = 20;      // reads between two listings of the threads

// The second field of a thread's schedstat: ns it waited, ready, for a CPU.
bool readWaited(int fd, unsigned long long& waited) {
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return false;
    text[n] = 0;
    unsigned long long ran = 0;
    return std::sscanf(text, "%llu %llu", &ran, &waited) == 2;
}

std::vector<pid_t> tasksOf(const std::string& process) {
    std::vector<pid_t> tids;
    DIR* dir = ::opendir(("/proc/" + process + "/task").c_str());
    if (!dir) return tids;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') tids.push_back(pid_t(std::atoi(e->d_name)));
    ::closedir(dir);
    return tids;
}

}  // namespace

// thread_ is the last member declared, so the flags, the mutex and the span list exist before
// run() uses them.
SchedulerWaits::SchedulerWaits(pid_t server) : server_(server), thread_([this] { run(); }) {}

SchedulerWaits::~SchedulerWaits() { stop(); }

// Can be called again, as the destructor does: after the first join the thread is no longer
// joinable.
void SchedulerWaits::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void SchedulerWaits::list(std::vector<Watched>& watched) const {
    auto add = [&](Who who, const std::string& process, pid_t tid) {
        // A thread already watched keeps its descriptor and its last count, so repeated listings
        // neither open it twice nor lose a wait.
        for (const Watched& w : watched)
            if (w.tid == tid) return;
        const std::string path = "/proc/" + process + "/task/" + std::to_string(tid) + "/schedstat";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        unsigned long long waited = 0;
        if (!readWaited(fd, waited)) {
            ::close(fd);
            return;
        }
        // The count so far is the starting point: waits from before the thread was watched make no
        // span.
        watched.push_back({who, tid, fd, waited});
    };
    if (server_ > 0)
        for (const pid_t tid : tasksOf(std::to_string(server_))) add(Who::server, std::to_string(server_), tid);
    // list() runs on the sampling thread, so this is the watch's own id, left out below.
    const auto self = pid_t(::gettid());
    for (const pid_t tid : tasksOf("self")) {
        std::string name = readFile("/proc/self/task/" + std::to_string(tid) + "/comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (tid != self) add(name == "Quavel.output" ? Who::output : Who::program, "self", tid);
    }
}

void SchedulerWaits::run() {
    raiseToAudioPriority();
    std::vector<Watched> watched;
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    for (int tick = 0; !stopping_; ++tick) {
        // Listing happens about every 20 ms, so a thread that lives for less may never be seen.
        if (tick % kListEvery == 0) list(watched);
        const Clock::time_point now = Clock::now();
        for (auto w = watched.begin(); w != watched.end();) {
            unsigned long long waited = 0;
            if (!readWaited(w->fd, waited)) {  // the thread ended
                ::close(w->fd);
                w = watched.erase(w);
                continue;
            }
            measured_ = true;
            // A count that grows from 4000000 to 7000000 ns gives a span of 3 ms ending at this
            // read.
            if (waited > w->waited) {
                const auto span = std::chrono::nanoseconds(waited - w->waited);
                std::lock_guard lock(mutex_);
                spans_.push_back({w->who, now - std::chrono::duration_cast<Clock::duration>(span), now});
            }
            w->waited = waited;
            ++w;
        }
        // The deadline advances from the previous deadline, not from the present, so the time
        // spent reading does not stretch the period. 999500000 ns plus 1000000 carries into one
        // more second and 500000 ns.
        next.tv_nsec += kEveryNs;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    for (const Watched& w : watched) ::close(w.fd);
}

void SchedulerWaits::addHeld(Who who, Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(mutex_);
    spans_.push_back({who, from, to});
}

double SchedulerWaits::waited(Who who, Clock::time_point from, Clock::time_point to) const {
    std::vector<std::pair<Clock::time_point, Clock::time_point>> within;
    {
        std::lock_guard lock(mutex_);
        for (const Span& s : spans_)
            if (s.who == who && s.to > from && s.from < to) within.emplace_back(std::max(s.from, from), std::min(s.to, to));
    }
    // Ordered by start, so that one pass can merge overlaps.
    std::sort(within.begin(), within.end());
    Clock::duration sum{};
    // The end of the time already counted. Spans of 0 to 5 ms and 3 to 8 ms add 5 and then 3, 8 ms
    // in all; a span inside an earlier one adds nothing.
    Clock::time_point reached = from;
    for (const auto& [a, b] : within) {
        const Clock::time_point start = std::max(a, reached);
        if (b > start) sum += b - start;
        reached = std::max(reached, b);
    }
    return std::chrono::duration<double>(sum).count();
}

}  // namespace quavel::test
