#include "Platform/SerialQueue.h"

#include "Platform/QueueTask.h"
#include "Platform/ThreadTop.h"

#include <pthread.h>

#include <QtGlobal>
#include <cmath>
#include <exception>

namespace quavel {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    unlist();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A queue destroyed by one of its own tasks would have to join itself.
    if (isCurrent()) qFatal("SerialQueue %s destroyed from its own thread", name_.c_str());
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> fn) {
    if (!fn) return;
    {
        std::lock_guard lock(mutex_);
        if (!ended_) {
            ready_.push_back(std::move(fn));
            wake_.notify_one();
            return;
        }
    }
    runQueueTask(fn, name_);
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
    if (!(seconds > 0)) seconds = 0;
    seconds = std::min(seconds, 1.0e9);
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        timed_.emplace(due, std::move(fn));
    }
    wake_.notify_one();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::run() {
    const std::string shortName = name_.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
    serveOn(name_, [this] { serve(); });
}

void SerialQueue::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (!timed_.empty() && timed_.begin()->first <= now) {
            ready_.push_back(std::move(timed_.begin()->second));
            timed_.erase(timed_.begin());
        }
        if (runFirstQueueTask(lock, ready_, name_)) continue;
        if (stopping_) {
            returned_ = true;
            lock.unlock();
            threadReturned();
            return;
        }
        if (timed_.empty())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, timed_.begin()->first);
    }
}

void SerialQueue::askToEnd() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

bool SerialQueue::threadsReturned() const {
    std::lock_guard lock(mutex_);
    return returned_;
}

bool SerialQueue::finishEnd(std::deque<std::function<void()>>& late) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return true;
        if (!returned_) {
            stopping_ = false;
            return false;
        }
        ended_ = true;
        late.swap(ready_);
    }
    // Not joined here: its last step waits for the end's lock, held now.
    return true;
}

}  // namespace quavel
