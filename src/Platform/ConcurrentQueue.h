#pragma once
// A concurrent queue: a fixed number of threads sharing one name take tasks
// in the order they were queued and run up to that many at once. The
// destructor runs the tasks already queued and joins the threads; it must
// not run on one of the queue's own threads. The end of the process ends the
// threads of a queue that lives on past main (endQueueThreads): what it is
// given after runs on the caller's thread.

#include <condition_variable>
#include <functional>
#include <string>

#include "Platform/QueueTask.h"

namespace quavel {

class ConcurrentQueue final : public EndableQueue {
public:
    // name is every thread's name (the kernel keeps its first 15 bytes).
    ConcurrentQueue(std::string name, int threads);
    ~ConcurrentQueue() override;

    // Queues fn. An exception thrown by fn is logged and goes no further.
    void async(std::function<void()> fn);
    // Waits until no task is queued or running: every task queued before the
    // call, and whatever those queued here, has finished. Not from one of the
    // queue's own threads.
    void waitIdle();

private:
    void run();

    std::condition_variable idle_;
    int running_ = 0;  // guarded by mutex_
};

}  // namespace quavel
