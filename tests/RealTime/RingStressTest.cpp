// One producer, one consumer and one meter reader hammer a ring at once. Built
// into the normal test program and, with only the C module, under
// ThreadSanitizer (target tsan_quavel_rt), which fails on any data race.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RtTestSupport.h"

using namespace quavel::test;

namespace {

// Renders calls of varied sizes into two channels, as the output thread
// would, until `frames` frames arrived. `frame(number, left, right, got)` sees
// every sample pair of every call (frames numbered from 1; `got` false past
// what the call delivered) and returns false to fail the test there. Calls
// take at most `largest` frames; with `lag`, a call waits until the producer
// is that far ahead of it (until the last frame is written), answering a
// cut meanwhile and playing on towards one fixed, as an output with a device
// buffer to keep full would.
struct Pace {
    uint32_t largest = 2047;
    const quavel_ring* ring = nullptr;
    uint32_t lag = 0;
};

template <class Frame>
void consume(quavel_rt* rt, uint32_t frames, Frame frame, Pace pace = {}) {
    uint32_t expected = 1, size = 3;
    std::vector<float> left(2048), right(2048);
    quavel_buffer bufs[2] = {{left.data(), 0}, {right.data(), 0}};
    quavel_buffer_list list{2, bufs};
    for (uint64_t calls = 1; expected <= frames; ++calls) {
        if (pace.ring) {
            const uint64_t w = quavel_ring_write_position(pace.ring);
            if (w < frames && w < quavel_ring_read_position(pace.ring) + pace.lag &&
                !quavel_ring_cut_fixed(pace.ring, nullptr)) {
                // A call of no frames still answers a cut.
                bufs[0].byte_size = bufs[1].byte_size = 0;
                quavel_render(rt, nullptr, nullptr, 0, 0, &list);
                std::this_thread::yield();
                continue;
            }
        }
        size = size * 13 % pace.largest + 1;
        bufs[0].byte_size = bufs[1].byte_size = size * 4;
        const uint64_t before = quavel_rt_frames_rendered(rt);
        quavel_render(rt, nullptr, nullptr, 0, size, &list);
        const auto got = uint32_t(quavel_rt_frames_rendered(rt) - before);
        for (uint32_t j = 0; j < size; ++j) {
            if (frame(expected + j, left[j], right[j], j < got)) continue;
            ADD_FAILURE() << "frame " << expected + j << " call " << calls << ": " << left[j] << ", " << right[j];
            return;
        }
        expected += got;
        if (got < size) std::this_thread::yield();
    }
}

}  // namespace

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
    consume(rt.get(), kFrames, [](uint32_t number, float left, float right, bool got) {
        const float want = got ? float(number) : 0.0f;
        return left == want && right == -want;
    });
    done = true;
    producer.join();
    meterReader.join();
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), uint64_t(kFrames));
    EXPECT_EQ(quavel_ring_available_read(ring.get()), 0u);
}

TEST(RingStress, CutsTakeBackOnlyUnreadFramesWhileTheConsumerRuns) {
    // Channel 0 holds the frame's number, channel 1 how many cuts preceded its
    // writing: the consumer must see every number once and in order, and never
    // an older writing after a newer one. The producer asks for a cut every
    // few blocks and mostly claims it only once the consumer has reached and
    // moved it, so that the claim and the finish often fall in the middle of a
    // consumer's call that moves the cut too; the consumer's calls are short,
    // so that middle is a large part of its time. The race this catches is a
    // matter of a few instructions: rounds run until some tens of thousands
    // of cuts were made.
    constexpr uint32_t kFrames = 1u << 20;
#ifdef __SANITIZE_THREAD__
    constexpr uint32_t kCuts = 3000;  // ThreadSanitizer reports the racing copy itself, and runs slowly
#else
    constexpr uint32_t kCuts = 20000;
#endif
    uint32_t total = 0;
    while (total < kCuts && !HasFailure()) {
        RingPtr ring(quavel_ring_create(8192, 2));
        RtPtr rt(quavel_rt_create());
        quavel_rt_set_ring(rt.get(), ring.get());
        std::atomic<bool> done{false};
        std::atomic<uint32_t> cuts{0};

        std::thread producer([&] {
            std::vector<float> block;
            uint32_t next = 1, size = 1, version = 0, blocks = 0;
            while (next <= kFrames) {
                if (++blocks % 3 == 0) {
                    quavel_ring_request_cut(ring.get(), blocks % 7 == 0 ? blocks % 700 : 0);
                    uint64_t at = 0, first = 0;
                    bool seen = false;
                    for (;;) {
                        if (done.load()) return;
                        if (quavel_ring_cut_fixed(ring.get(), &at)) {
                            if (!seen) first = at, seen = true;
                            // Mostly claimed late: once the consumer moved the cut,
                            // or at once where it cannot (fixed at the write position).
                            const bool late = blocks % 4 != 0 && at < quavel_ring_write_position(ring.get());
                            if ((!late || at != first) && quavel_ring_claim_cut(ring.get(), at)) break;
                        }
                        std::this_thread::yield();
                    }
                    quavel_ring_finish_cut(ring.get(), at);
                    next = uint32_t(at) + 1;
                    ++version;
                    cuts.fetch_add(1);
                }
                size = size * 7 % 1531 + 1;
                const uint32_t n = std::min(size, kFrames + 1 - next);
                block.resize(size_t(n) * 2);
                for (uint32_t k = 0; k < n; ++k) {
                    block[2 * k] = float(next + k);
                    block[2 * k + 1] = float(version);
                }
                uint32_t written = 0;
                while (written < n && !done.load()) {
                    written += quavel_ring_write(ring.get(), block.data() + 2 * written, n - written);
                    if (written < n) std::this_thread::yield();
                }
                next += n;
            }
        });

        float lastVersion = 0;
        consume(
            rt.get(), kFrames,
            [&](uint32_t number, float left, float right, bool got) {
                if (!got) return true;
                const bool ok = left == float(number) && right >= lastVersion;
                lastVersion = right;
                return ok;
            },
            Pace{7, ring.get(), 4096});
        done = true;
        producer.join();
        EXPECT_GT(cuts.load(), 10u);
        EXPECT_GT(lastVersion, 0.0f);
        total += cuts.load();
    }
}
