#pragma once
// What the queues' threads do with each task.

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quavel {

// Takes the first task of ready, which lock guards, and runs it with lock
// released; an exception it throws is logged with the queue's name and goes
// no further. Its captures are destroyed before lock is taken again. False
// (and nothing done) when ready is empty.
bool runFirstQueueTask(std::unique_lock<std::mutex>& lock, std::deque<std::function<void()>>& ready,
                       const std::string& queue);
// Runs `task` so (on the calling thread), then destroys it.
void runQueueTask(std::function<void()>& task, const std::string& queue);

// The queues running a task now, by name, once for each task: at the end of
// the process, work its owner should have ended. Waits up to waitSeconds for
// the tasks under way to end first: a task that has just said it is done (a
// sync's) still counts until it returns. Any thread.
std::vector<std::string> queuesAtWork(double waitSeconds = 0);

// A queue whose threads the end of the process ends (endQueueThreads): the
// queues of services made once for the whole process live on past main.
// Listed while it lives.
class EndableQueue {
public:
    EndableQueue();
    virtual ~EndableQueue();
    EndableQueue(const EndableQueue&) = delete;
    EndableQueue& operator=(const EndableQueue&) = delete;

    // Its threads return once nothing is queued (delayed tasks not yet due are dropped).
    virtual void askToEnd() = 0;
    virtual bool threadsReturned() const = 0;
    // When its threads all returned (they end by themselves; the destructor
    // joins them): the queue runs what it is given on the caller's thread,
    // and what it was given since is moved to `late`, for the caller to run.
    // Otherwise they go on serving it as before and false is returned.
    virtual bool finishEnd(std::deque<std::function<void()>>& late) = 0;
    virtual const std::string& queueName() const = 0;

protected:
    // Called by a thread of the queue as it returns, holding no lock.
    static void threadReturned();
    // Unlists the queue: first in its destructor, before its threads are joined.
    void unlist();

private:
    bool listed_ = true;
};

// At the end of main, once nothing more is asked of the queues: every queue
// still alive runs what is queued and its threads end, waited for at most
// waitSeconds in all. Returns the names of the queues whose threads still run
// a task then (left to run on; queuesAtWork names them too). Once.
std::vector<std::string> endQueueThreads(double waitSeconds);

}  // namespace quavel
