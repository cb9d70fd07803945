#include "Info/RequestSpacing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Platform/Clock.h"

namespace quavel {

RequestSpacing::RequestSpacing(const Clock& clock, double interval, Wait wait)
    : clock_(clock), interval_(interval), wait_(std::move(wait)) {
    if (!wait_)
        wait_ = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

double RequestSpacing::wait() {
    double now, start;
    {
        std::lock_guard lock(mutex_);
        now = clock_.monotonic();
        start = std::max(now, next_);
        next_ = start + interval_;
    }
    if (start > now) wait_(start - now);
    return start;
}

}  // namespace quavel
