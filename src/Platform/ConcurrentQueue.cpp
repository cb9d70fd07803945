#include "Platform/ConcurrentQueue.h"

#include "Platform/QueueTask.h"
#include "Platform/ThreadTop.h"

#include <pthread.h>

#include <QtGlobal>
#include <algorithm>

namespace quavel {

ConcurrentQueue::ConcurrentQueue(std::string name, int threads) : name_(std::move(name)) {
    threads_.reserve(size_t(std::max(threads, 1)));
    for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { run(); });
}

ConcurrentQueue::~ConcurrentQueue() {
    unlist();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (isCurrent()) qFatal("ConcurrentQueue %s destroyed from its own thread", name_.c_str());
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ConcurrentQueue::async(std::function<void()> fn) {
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

void ConcurrentQueue::waitIdle() {
    if (isCurrent()) qFatal("ConcurrentQueue %s waited for from its own thread", name_.c_str());
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return ready_.empty() && running_ == 0; });
}

bool ConcurrentQueue::isCurrent() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void ConcurrentQueue::run() {
    const std::string shortName = name_.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
    serveOn(name_, [this] { serve(); });
}

void ConcurrentQueue::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ready_.empty()) {
            ++running_;
            runFirstQueueTask(lock, ready_, name_);
            if (--running_ == 0 && ready_.empty()) idle_.notify_all();
            continue;
        }
        if (stopping_) {
            ++returned_;
            lock.unlock();
            threadReturned();
            return;
        }
        wake_.wait(lock);
    }
}

void ConcurrentQueue::askToEnd() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

bool ConcurrentQueue::threadsReturned() const {
    std::lock_guard lock(mutex_);
    return returned_ == threads_.size();
}

bool ConcurrentQueue::finishEnd(std::deque<std::function<void()>>& late) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return true;
        if (returned_ < threads_.size()) {
            // Those that returned are joined by the destructor; the others serve on.
            stopping_ = false;
            return false;
        }
        ended_ = true;
        late.swap(ready_);
    }
    // Not joined here: their last step waits for the end's lock, held now.
    return true;
}

}  // namespace quavel
