/*
 * Worker threads share one lock, one list of ready tasks and a count of running ones; waitIdle
 * sleeps until both are down to nothing.
 */
#include "Platform/ConcurrentQueue.h"

#include <QtGlobal>
#include <mutex>

namespace quavel {

ConcurrentQueue::ConcurrentQueue(std::string name, int threads) : EndableQueue(std::move(name)) {
    startThreads(threads, [this] { run(); });
}

ConcurrentQueue::~ConcurrentQueue() { endThreads("ConcurrentQueue"); }

void ConcurrentQueue::async(std::function<void()> fn) {
    if (fn) push(std::move(fn));
}

void ConcurrentQueue::waitIdle() {
    // A task waiting here would count itself in running_, which could then never reach 0.
    if (isCurrent()) qFatal("ConcurrentQueue %s waited for from its own thread", name().c_str());
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return ready_.empty() && running_ == 0; });
}

void ConcurrentQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ready_.empty()) {
            // Counted before the task starts, so waitIdle cannot take the queue for idle while it
            // runs.
            ++running_;
            runFirstQueueTask(lock, ready_, name());
            if (--running_ == 0 && ready_.empty()) idle_.notify_all();
            continue;
        }
        if (returning(lock)) return;
        wake_.wait(lock);
    }
}

}  // namespace quavel
