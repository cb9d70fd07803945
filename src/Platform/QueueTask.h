#pragma once
// What the queues' threads do with each task.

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

// The queues running a task now, by name, once for each task: at the end of
// the process, work its owner should have ended. Waits up to waitSeconds for
// the tasks under way to end first: a task that has just said it is done (a
// sync's) still counts until it returns. Any thread.
std::vector<std::string> queuesAtWork(double waitSeconds = 0);

}  // namespace quavel
