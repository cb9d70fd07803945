#include "Platform/QueueTask.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <set>
#include <utility>

namespace quavel {

namespace {

// The queues alive, which the end of the process ends.
struct Endable {
    std::mutex mutex;
    std::condition_variable returned;  // a queue's thread returned
    std::set<EndableQueue*> all;       // guarded by mutex
};

// Never destroyed: queues of services made once are destroyed at exit.
Endable& endable() {
    static auto* all = new Endable();
    return *all;
}

struct AtWork {
    std::mutex mutex;
    std::condition_variable ended;      // a task ended
    std::multiset<std::string> queues;  // guarded by mutex
};

// Never destroyed: a queue's thread may run a task while the process ends.
AtWork& atWork() {
    static auto* all = new AtWork();
    return *all;
}

// Lists its queue while the task runs.
class Working {
public:
    explicit Working(const std::string& queue) {
        std::lock_guard lock(atWork().mutex);
        at_ = atWork().queues.insert(queue);
    }
    ~Working() {
        {
            std::lock_guard lock(atWork().mutex);
            atWork().queues.erase(at_);
        }
        atWork().ended.notify_all();
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;

private:
    std::multiset<std::string>::iterator at_;
};

}  // namespace

std::vector<std::string> queuesAtWork(double waitSeconds) {
    std::unique_lock lock(atWork().mutex);
    if (waitSeconds > 0)
        atWork().ended.wait_for(lock, std::chrono::duration<double>(waitSeconds),
                                [] { return atWork().queues.empty(); });
    return {atWork().queues.begin(), atWork().queues.end()};
}

EndableQueue::EndableQueue() {
    std::lock_guard lock(endable().mutex);
    endable().all.insert(this);
}

EndableQueue::~EndableQueue() { unlist(); }

void EndableQueue::unlist() {
    if (!std::exchange(listed_, false)) return;
    std::lock_guard lock(endable().mutex);
    endable().all.erase(this);
}

void EndableQueue::threadReturned() {
    // Taken and let go, so that the end's wait cannot miss the news.
    { std::lock_guard lock(endable().mutex); }
    endable().returned.notify_all();
}

std::vector<std::string> endQueueThreads(double waitSeconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(waitSeconds));
    Endable& queues = endable();
    std::unique_lock lock(queues.mutex);
    for (EndableQueue* queue : queues.all) queue->askToEnd();
    // The lock is let go while waiting: a queue destroyed meanwhile unlists itself.
    queues.returned.wait_until(lock, limit, [&queues] {
        return std::all_of(queues.all.begin(), queues.all.end(),
                           [](const EndableQueue* queue) { return queue->threadsReturned(); });
    });
    std::vector<std::string> left;
    std::vector<std::pair<std::string, std::deque<std::function<void()>>>> late;
    for (EndableQueue* queue : queues.all) {
        std::deque<std::function<void()>> tasks;
        if (!queue->finishEnd(tasks)) left.push_back(queue->queueName());
        if (!tasks.empty()) late.emplace_back(queue->queueName(), std::move(tasks));
    }
    lock.unlock();
    // Outside the lock: a task may make or destroy a queue.
    for (auto& [name, tasks] : late)
        for (auto& task : tasks) runQueueTask(task, name);
    return left;
}

void runQueueTask(std::function<void()>& task, const std::string& queue) {
    const Working working(queue);
    try {
        task();
    } catch (const std::exception& e) {
        qWarning("Queue %s: task threw: %s", queue.c_str(), e.what());
    } catch (...) {
        qWarning("Queue %s: task threw a non-standard exception", queue.c_str());
    }
    task = nullptr;  // release captures outside the lock
}

bool runFirstQueueTask(std::unique_lock<std::mutex>& lock, std::deque<std::function<void()>>& ready,
                       const std::string& queue) {
    if (ready.empty()) return false;
    auto task = std::move(ready.front());
    ready.pop_front();
    lock.unlock();
    runQueueTask(task, queue);
    lock.lock();
    return true;
}

}  // namespace quavel
