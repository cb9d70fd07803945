/*
 * Runs tasks on one thread, fed from a ready list and a multimap of delayed tasks ordered by due
 * time. async and after add work, and run moves due tasks into the ready list before it takes the
 * next one. sync is async plus a wait, with its result kept on the caller's stack.
 */
#include "Platform/SerialQueue.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace quavel {

SerialQueue::SerialQueue(std::string name) : EndableQueue(std::move(name)) {
    startThreads(1, [this] { run(); });
}

SerialQueue::~SerialQueue() { endThreads("SerialQueue"); }

void SerialQueue::async(std::function<void()> fn) {
    if (fn) push(std::move(fn));
}

void SerialQueue::sync(const std::function<void()>& fn) {
    if (!fn) return;
    if (isCurrent()) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    std::exception_ptr failure;
    async([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notifying under the lock keeps the waiting caller from returning and destroying these
        // locals before notify_one is done.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
    if (failure) std::rethrow_exception(failure);
}

void SerialQueue::after(double seconds, std::function<void()> fn) {
    if (!fn) return;
    // Written as a negation so that NaN becomes 0 too.
    if (!(seconds > 0)) seconds = 0;
    // Caps the delay so the conversion to clock ticks cannot overflow: 1e9 seconds is 1e18
    // nanoseconds, within 64 bits.
    seconds = std::min(seconds, 1.0e9);
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    {
        std::lock_guard lock(mutex_);
        if (ended()) return;
        timed_.emplace(due, std::move(fn));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Tasks with equal due times leave the multimap in insertion order.
        while (!timed_.empty() && timed_.begin()->first <= now) {
            ready_.push_back(std::move(timed_.begin()->second));
            timed_.erase(timed_.begin());
        }
        if (runFirstQueueTask(lock, ready_, name())) continue;
        if (returning(lock)) return;
        if (timed_.empty())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, timed_.begin()->first);
    }
}

}  // namespace quavel
