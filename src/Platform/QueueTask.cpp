#include "Platform/QueueTask.h"

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <set>

namespace quavel {

namespace {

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

bool runFirstQueueTask(std::unique_lock<std::mutex>& lock, std::deque<std::function<void()>>& ready,
                       const std::string& queue) {
    if (ready.empty()) return false;
    auto task = std::move(ready.front());
    ready.pop_front();
    lock.unlock();
    {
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
    lock.lock();
    return true;
}

}  // namespace quavel
