#pragma once
// One-shot and repeating timers for the tower, so its timed behaviour can be
// driven by a fake in tests instead of real waiting.

#include <functional>
#include <memory>

namespace quavel {

class TowerTimers {
public:
    virtual ~TowerTimers() = default;
    // Runs fn once, `seconds` from now, on the main thread.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // The main thread's event loop (QTimer).
    static std::shared_ptr<TowerTimers> qt();
};

}  // namespace quavel
