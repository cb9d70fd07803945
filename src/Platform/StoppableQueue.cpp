/*
 * Runs tasks on a concurrent queue until stop() takes the queue away. From then on async() refuses
 * work, and queued tasks that have not begun see the shared flag and do nothing.
 */
#include "Platform/StoppableQueue.h"

#include <utility>

#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"
#include "Platform/ConcurrentQueue.h"
#include "Platform/Http.h"

namespace quavel {

StoppableQueue::StoppableQueue(std::string name, int threads)
    : queue_(std::make_shared<ConcurrentQueue>(std::move(name), threads)) {}

StoppableQueue::~StoppableQueue() = default;

bool StoppableQueue::async(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!queue_) return false;
    queue_->async([stopped = stopped_, task = std::move(task)] {
        if (!*stopped) task();
    });
    return true;
}

void StoppableQueue::waitIdle() {
    std::shared_ptr<ConcurrentQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // Waiting on a copy of the pointer leaves mutex_ free, so async() and stop() are not
        // blocked meanwhile.
        queue = queue_;
    }
    if (queue) queue->waitIdle();
}

void StoppableQueue::stop(const std::function<void()>& wake) {
    std::shared_ptr<ConcurrentQueue> queue;
    {
        std::lock_guard lock(mutex_);
        // Emptying queue_ under the lock makes a second stop() return early.
        queue = std::move(queue_);
    }
    if (!queue) return;
    Http::cancel(*stopped_);
    if (wake) wake();
    // The work ends at once; what is held elsewhere (a disk) is given up as any call at quit.
    BoundedCalls::shared().release("Quavel.queueEnd", limits::kQueueEndSeconds,
                                   [queue = std::move(queue)]() mutable { queue.reset(); });
}

}  // namespace quavel
