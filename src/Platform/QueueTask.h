#pragma once
// The queues' threads: what they do with each task, and their end.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

// The threads of a queue and what they share with its callers: its lock, the
// tasks ready to run, and its end. A queue's kind (SerialQueue,
// ConcurrentQueue) says what its threads do with the tasks. The end of the
// process ends the threads of a queue still alive (endQueueThreads): the
// queues of services made once for the whole process live on past main.
// Listed while it lives.
class EndableQueue {
public:
    EndableQueue(const EndableQueue&) = delete;
    EndableQueue& operator=(const EndableQueue&) = delete;

    const std::string& name() const { return name_; }
    // True when called from one of the queue's threads.
    bool isCurrent() const;

protected:
    // name is every thread's name (the kernel keeps its first 15 bytes).
    explicit EndableQueue(std::string name);
    // After endThreads().
    virtual ~EndableQueue();

    // Starts `count` threads (at least one), each named name() and running
    // `body`, which returns once returning() says so. In the kind's constructor, last.
    void startThreads(int count, const std::function<void()>& body);
    // First in the kind's destructor: its threads run what is queued and
    // return, and are joined. Not from one of them (`kind` names the fault).
    void endThreads(const char* kind);
    // Queues fn for the threads; once the end of the process ended them, runs it here.
    void push(std::function<void()> fn);
    // A thread's step with mutex_ held when it has nothing to run now: true
    // (mutex_ released, the thread counted as returned) when it is to return.
    bool returning(std::unique_lock<std::mutex>& lock);
    // mutex_ held: the end of the process ended the threads; nothing more is queued.
    bool ended() const { return ended_; }

    mutable std::mutex mutex_;
    std::condition_variable wake_;             // something was queued, or the end came
    std::deque<std::function<void()>> ready_;  // guarded by mutex_

private:
    friend std::vector<std::string> endQueueThreads(double waitSeconds);
    // Its threads return once nothing is queued.
    void askToEnd();
    bool threadsReturned() const;
    // When its threads all returned (they end by themselves; the destructor
    // joins them): the queue runs what it is given on the caller's thread,
    // and what it was given since is moved to `late`, for the caller to run.
    // Otherwise they go on serving it as before and false is returned.
    bool finishEnd(std::deque<std::function<void()>>& late);
    // Unlists the queue: first in its destructor, before its threads are joined.
    void unlist();

    const std::string name_;
    std::vector<std::thread> threads_;  // set in startThreads only
    bool stopping_ = false;             // guarded by mutex_: the threads return once idle
    size_t returned_ = 0;               // guarded by mutex_: threads that returned
    bool ended_ = false;                // guarded by mutex_: all returned at the end of the process
    bool listed_ = true;
};

// At the end of main, once nothing more is asked of the queues: every queue
// still alive runs what is queued and its threads end, waited for at most
// waitSeconds in all. Returns the names of the queues whose threads still run
// a task then (left to run on; queuesAtWork names them too). Once.
std::vector<std::string> endQueueThreads(double waitSeconds);

}  // namespace quavel
