#pragma once
// What the queues' threads do with each task.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace quavel {

// Takes the first task of ready, which lock guards, and runs it with lock
// released; an exception it throws is logged with the queue's name and goes
// no further. Its captures are destroyed before lock is taken again. False
// (and nothing done) when ready is empty.
bool runFirstQueueTask(std::unique_lock<std::mutex>& lock, std::deque<std::function<void()>>& ready,
                       const std::string& queue);

}  // namespace quavel
