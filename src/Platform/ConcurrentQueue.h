#pragma once
// A concurrent queue: a fixed number of threads sharing one name take tasks
// in the order they were queued and run up to that many at once. The
// destructor runs the tasks already queued and joins the threads; it must
// not run on one of the queue's own threads. The end of the process ends the
// threads of a queue that lives on past main (endQueueThreads): what it is
// given after runs on the caller's thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/QueueTask.h"

namespace quavel {

class ConcurrentQueue final : private EndableQueue {
public:
    // name is every thread's name (the kernel keeps its first 15 bytes).
    ConcurrentQueue(std::string name, int threads);
    ~ConcurrentQueue() override;
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    const std::string& name() const { return name_; }

    // Queues fn. An exception thrown by fn is logged and goes no further.
    void async(std::function<void()> fn);
    // Waits until no task is queued or running: every task queued before the
    // call, and whatever those queued here, has finished. Not from one of the
    // queue's own threads.
    void waitIdle();
    // True when called from one of this queue's threads.
    bool isCurrent() const;

private:
    void run();
    void serve();  // run's loop
    void askToEnd() override;
    bool threadsReturned() const override;
    bool finishEnd(std::deque<std::function<void()>>& late) override;
    const std::string& queueName() const override { return name_; }

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> ready_;  // guarded by mutex_
    int running_ = 0;                          // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    size_t returned_ = 0;                      // guarded by mutex_: threads that returned
    bool ended_ = false;                       // guarded by mutex_: all returned and were joined at the end
    std::vector<std::thread> threads_;         // set in the constructor only
};

}  // namespace quavel
