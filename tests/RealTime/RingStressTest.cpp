// One producer, one consumer and one meter reader hammer a ring at once. Built
// into the normal test program and, with only the C module, under
// ThreadSanitizer (target tsan_quavel_rt), which fails on any data race.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RtTestSupport.h"

using namespace quavel::test;

TEST(RingStress, EveryFrameArrivesOnceAndInOrder) {
    constexpr uint32_t kFrames = 1u << 21;  // exact as floats (below 2^24)
    RingPtr ring(quavel_ring_create(4096, 2));
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    quavel_rt_set_active(rt.get(), 1);
    std::atomic<bool> done{false};

    std::thread producer([&] {
        std::vector<float> block;
        uint32_t next = 1, size = 1;
        while (next <= kFrames) {
            size = size * 7 % 1531 + 1;  // varied block sizes, up to 1531 frames
            const uint32_t n = std::min(size, kFrames + 1 - next);
            block.resize(size_t(n) * 2);
            for (uint32_t k = 0; k < n; ++k) {
                block[2 * k] = float(next + k);
                block[2 * k + 1] = -float(next + k);
            }
            uint32_t written = 0;
            while (written < n) {
                written += quavel_ring_write(ring.get(), block.data() + 2 * written, n - written);
                if (written < n) std::this_thread::yield();
            }
            next += n;
        }
    });

    std::thread meterReader([&] {
        std::vector<float> scope(8192);
        while (!done.load()) {
            for (uint32_t c = 0; c < 2; ++c) {
                quavel_rt_take_peak(rt.get(), c);
                quavel_rt_take_meansquare(rt.get(), c);
            }
            quavel_rt_copy_scope(rt.get(), scope.data(), 8192);
            (void)quavel_ring_available_read(ring.get());
            std::this_thread::yield();
        }
    });

    // The consumer: this thread, as the output thread would.
    uint32_t expected = 1, size = 3;
    uint64_t calls = 0;
    std::vector<float> left(2048), right(2048);
    quavel_buffer bufs[2] = {{left.data(), 0}, {right.data(), 0}};
    quavel_buffer_list list{2, bufs};
    bool ok = true;
    while (expected <= kFrames && ok) {
        size = size * 13 % 2047 + 1;
        bufs[0].byte_size = bufs[1].byte_size = size * 4;
        const uint64_t before = quavel_rt_frames_rendered(rt.get());
        quavel_render(rt.get(), nullptr, nullptr, 0, size, &list);
        const uint64_t got = quavel_rt_frames_rendered(rt.get()) - before;
        ++calls;
        for (uint32_t j = 0; j < size && ok; ++j) {
            const float want = j < got ? float(expected + j) : 0.0f;
            ok = left[j] == want && right[j] == -want;
            if (!ok) ADD_FAILURE() << "frame " << expected + j << " call " << calls << " got " << left[j];
        }
        expected += uint32_t(got);
        if (got < size) std::this_thread::yield();
    }
    done = true;
    producer.join();
    meterReader.join();
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), uint64_t(kFrames));
    EXPECT_EQ(quavel_ring_available_read(ring.get()), 0u);
}
