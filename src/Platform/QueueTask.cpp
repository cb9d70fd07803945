#include "Platform/QueueTask.h"

#include "Platform/ThreadTop.h"

#include <pthread.h>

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

EndableQueue::EndableQueue(std::string name) : name_(std::move(name)) {
    std::lock_guard lock(endable().mutex);
    endable().all.insert(this);
}

EndableQueue::~EndableQueue() { unlist(); }

void EndableQueue::startThreads(int count, const std::function<void()>& body) {
    threads_.reserve(size_t(std::max(count, 1)));
    for (int i = 0; i < std::max(count, 1); ++i)
        threads_.emplace_back([this, body] {
            pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
            serveOn(name_, body);
        });
}

void EndableQueue::endThreads(const char* kind) {
    unlist();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A queue destroyed by one of its own tasks would have to join itself.
    if (isCurrent()) qFatal("%s %s destroyed from its own thread", kind, name_.c_str());
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

bool EndableQueue::isCurrent() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void EndableQueue::push(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (!ended_) {
            ready_.push_back(std::move(fn));
            wake_.notify_one();
            return;
        }
    }
    runQueueTask(fn, name_);
}

bool EndableQueue::returning(std::unique_lock<std::mutex>& lock) {
    if (!stopping_) return false;
    ++returned_;
    lock.unlock();
    // Taken and let go, so that the end's wait cannot miss the news.
    { std::lock_guard ending(endable().mutex); }
    endable().returned.notify_all();
    return true;
}

void EndableQueue::unlist() {
    if (!std::exchange(listed_, false)) return;
    std::lock_guard lock(endable().mutex);
    endable().all.erase(this);
}

void EndableQueue::askToEnd() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

bool EndableQueue::threadsReturned() const {
    std::lock_guard lock(mutex_);
    return returned_ == threads_.size();
}

bool EndableQueue::finishEnd(std::deque<std::function<void()>>& late) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return true;
        if (returned_ < threads_.size()) {
            // Those that returned are joined by the destructor; the others serve on.
            stopping_ = false;
            return false;
        }
        ended_ = true;
        late.swap(ready_);
    }
    // Not joined here: their last step waits for the end's lock, held now.
    return true;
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
        if (!queue->finishEnd(tasks)) left.push_back(queue->name());
        if (!tasks.empty()) late.emplace_back(queue->name(), std::move(tasks));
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
