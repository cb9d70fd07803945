#pragma once
// Random choices as rules read them. Every rule that draws at random takes a
// Random, so tests can script the draws.

#include <cstdint>

namespace quavel {

class Random {
public:
    virtual ~Random() = default;
    // A uniform number in [0, 1).
    virtual double unit() = 0;
    // A uniform integer in [0, n); 0 when n is 0.
    virtual uint64_t below(uint64_t n) = 0;

    // A generator seeded from the system's entropy. Thread-safe.
    static Random& system();
};

}  // namespace quavel
