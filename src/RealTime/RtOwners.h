#pragma once
// Owners (C++) of the real-time state block and of a ring.

#include <memory>

#include "RealTime/quavel_rt.h"

namespace quavel {

struct RtStateDeleter {
    void operator()(quavel_rt* rt) const { quavel_rt_destroy(rt); }
};
struct RingDeleter {
    void operator()(quavel_ring* ring) const { quavel_ring_destroy(ring); }
};
using RtState = std::unique_ptr<quavel_rt, RtStateDeleter>;
using RingBuffer = std::unique_ptr<quavel_ring, RingDeleter>;

}  // namespace quavel
