#include "Platform/QueueTask.h"

#include <QtGlobal>
#include <exception>

namespace quavel {

bool runFirstQueueTask(std::unique_lock<std::mutex>& lock, std::deque<std::function<void()>>& ready,
                       const std::string& queue) {
    if (ready.empty()) return false;
    auto task = std::move(ready.front());
    ready.pop_front();
    lock.unlock();
    try {
        task();
    } catch (const std::exception& e) {
        qWarning("Queue %s: task threw: %s", queue.c_str(), e.what());
    } catch (...) {
        qWarning("Queue %s: task threw a non-standard exception", queue.c_str());
    }
    task = nullptr;  // release captures outside the lock
    lock.lock();
    return true;
}

}  // namespace quavel
