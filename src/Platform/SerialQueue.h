#pragma once
// A serial queue: one named thread that runs tasks one at a time, in the order
// they were queued. The destructor runs the tasks already queued, drops the
// delayed ones not yet due, and joins the thread; it must not run on the
// queue's own thread. The end of the process ends the thread of a queue that
// lives on past main (endQueueThreads): what it is given after runs on the
// caller's thread, and what is delayed is dropped.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "Platform/QueueTask.h"

namespace quavel {

class SerialQueue final : public EndableQueue {
public:
    // name is the thread's name (the kernel keeps its first 15 bytes).
    explicit SerialQueue(std::string name);
    ~SerialQueue() override;

    // Queues fn. An exception thrown by fn is logged and goes no further.
    void async(std::function<void()> fn);
    // Runs fn on the queue and waits for it; rethrows what fn throws. Called
    // from the queue's own thread it runs fn at once instead of deadlocking.
    void sync(const std::function<void()>& fn);
    // Queues fn once `seconds` have passed (then it keeps its FIFO place
    // among the tasks due at that time).
    void after(double seconds, std::function<void()> fn);

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    void run();

    std::multimap<SteadyTime, std::function<void()>> timed_;  // guarded by mutex_
};

}  // namespace quavel
