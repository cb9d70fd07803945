#pragma once
// The threads of a service whose work a quit ends (lookups online and on
// disk, the device listing): a ConcurrentQueue and the flag its work checks.
// stop() raises the flag, ends the HTTP exchanges that check it at once
// (Http::cancel) and runs the owner's own wake (a wait for a turn, a wait on
// a device), so that no task starts after it and none answers; the threads
// are then waited for limits::kQueueEndSeconds at most and given up to
// BoundedCalls, which joins them when they end (work held on a disk that does
// not answer).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quavel {

class ConcurrentQueue;

class StoppableQueue {
public:
    StoppableQueue(std::string name, int threads);
    // Without a stop(), runs the tasks queued and joins the threads (a
    // service of a test's own). Not from one of its threads.
    ~StoppableQueue();
    StoppableQueue(const StoppableQueue&) = delete;
    StoppableQueue& operator=(const StoppableQueue&) = delete;

    // Queues `task`, which does not run when the queue stops first; false once
    // stopped. Any thread.
    bool async(std::function<void()> task);
    // Waits until nothing is queued or running (tests). Not from one of its threads.
    void waitIdle();

    // Raised by stop(): the cancel of the work's HTTP requests, and what a
    // task looks at before it answers.
    const std::atomic<bool>& stopped() const { return *stopped_; }
    // At quit; `wake` ends the owner's own waits. At most once; later calls do
    // nothing. Any one thread.
    void stop(const std::function<void()>& wake = {});

private:
    // Shared with the tasks, which a queue given up may run after its owner went.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex_;
    std::shared_ptr<ConcurrentQueue> queue_;  // guarded by mutex_; null once stopped
};

}  // namespace quavel
