#include "Platform/PollThread.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <exception>
#include <future>
#include <memory>

#include "Platform/Clock.h"
#include "Platform/ThreadTop.h"

namespace quavel {
namespace {

// Pending timers are looked at this often even when their clock stands still.
constexpr int kTimerCheckMs = 100;

void runGuarded(const std::string& name, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning("%s: task threw: %s", name.c_str(), e.what());
    } catch (...) {
        qWarning("%s: task threw a non-standard exception", name.c_str());
    }
}

}  // namespace

PollThread::PollThread(std::string name, const Clock& clock) : clock_(clock), name_(std::move(name)) {
    wakeFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wakeFd_) qFatal("%s: eventfd failed (%d)", name_.c_str(), errno);
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
        // The sockets of this thread are written by code that cannot ask for
        // MSG_NOSIGNAL (OpenSSL, sendfile): a peer that resets must end that
        // write with EPIPE, never the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        serveOn(name_, [this] { run(); });
    });
}

PollThread::~PollThread() {
    stop();
}

void PollThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
}

void PollThread::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_.get(), &one, sizeof one);
}

void PollThread::sync() {
    if (isCurrent()) qFatal("PollThread %s synced from its own thread", name_.c_str());
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
    }
    // Due now, it runs after the posts and the timers due before it; a
    // dropped timer breaks the promise, which ends the wait as well.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    after(0, [done] { done->set_value(); });
    ran.wait();
}

void PollThread::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    wake();
}

void PollThread::after(double seconds, std::function<void()> fn) {
    const double due = clock_.monotonic() + (std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0);
    {
        std::lock_guard lock(mutex_);
        timers_.emplace(due, std::move(fn));
    }
    wake();
}

void PollThread::watch(int fd, short events, ReadyHandler onReady) {
    watches_[fd] = Watch{events, nextSerial_++, std::move(onReady)};
}

void PollThread::unwatch(int fd) { watches_.erase(fd); }

int PollThread::timeoutMs() {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) return 0;
    if (timers_.empty()) return -1;
    const double wait = timers_.begin()->first - clock_.monotonic();
    if (wait <= 0) return 0;
    // The real clock is slept on until the first timer is due; another (a
    // test's, which it moves) is looked at every kTimerCheckMs.
    const double ms = std::ceil(wait * 1000);
    if (&clock_ == &Clock::system()) return int(std::min<double>(ms, INT_MAX));
    return int(std::min<double>(kTimerCheckMs, ms));
}

void PollThread::run() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> serials;
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            tasks.swap(posted_);
            const double now = clock_.monotonic();
            while (!timers_.empty() && timers_.begin()->first <= now) {
                tasks.push_back(std::move(timers_.begin()->second));
                timers_.erase(timers_.begin());
            }
        }
        for (const auto& task : tasks) runGuarded(name_, task);

        fds.assign(1, pollfd{wakeFd_.get(), POLLIN, 0});
        serials.assign(1, 0);
        for (const auto& [fd, w] : watches_) {
            fds.push_back(pollfd{fd, w.events, 0});
            serials.push_back(w.serial);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs());
        if (ready < 0) {
            if (errno != EINTR) qWarning("%s: poll failed (%d)", name_.c_str(), errno);
            continue;
        }
        if (fds[0].revents) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_.get(), &count, sizeof count);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            // A handler may have replaced or dropped this watch meanwhile.
            const auto it = watches_.find(fds[i].fd);
            if (it == watches_.end() || it->second.serial != serials[i]) continue;
            const ReadyHandler handler = it->second.onReady;
            const short revents = fds[i].revents;
            runGuarded(name_, [&] { handler(revents); });
        }
    }
}

}  // namespace quavel
