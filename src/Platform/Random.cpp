/*
 * Draws numbers from one process-wide Mersenne Twister, made and seeded at first use; its mutex
 * lets several threads draw, one at a time.
 */
#include "Platform/Random.h"

#include <mutex>
#include <random>

namespace quavel {

namespace {

class SystemRandom : public Random {
public:
    SystemRandom() : engine_(std::random_device{}()) {}

    double unit() override {
        std::lock_guard lock(mutex_);
        return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
    }

    uint64_t below(uint64_t n) override {
        // For 0, n - 1 would wrap to the largest uint64_t; n = 6 draws 0 to 5.
        if (n == 0) return 0;
        std::lock_guard lock(mutex_);
        return std::uniform_int_distribution<uint64_t>(0, n - 1)(engine_);
    }

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;  // guarded by mutex_
};

}  // namespace

Random& Random::system() {
    static SystemRandom instance;
    return instance;
}

}  // namespace quavel
