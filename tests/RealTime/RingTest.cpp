#include <gtest/gtest.h>

#include "RtTestSupport.h"

using namespace quavel::test;

TEST(Ring, CapacityIsPowerOfTwoAtLeast1024) {
    struct Case {
        uint32_t frames, capacity;
    };
    const Case cases[] = {{0, 1024},       {1, 1024},          {1000, 1024},           {1024, 1024},
                          {1025, 2048},    {88200, 131072},    {768000, 1048576}};
    for (const auto& c : cases) {
        RingPtr ring(quavel_ring_create(c.frames, 2));
        ASSERT_TRUE(ring) << c.frames;
        EXPECT_EQ(quavel_ring_capacity(ring.get()), c.capacity) << c.frames;
        EXPECT_EQ(quavel_ring_available_write(ring.get()), c.capacity);
        EXPECT_EQ(quavel_ring_available_read(ring.get()), 0u);
    }
}

TEST(Ring, ZeroChannelsMeansStereo) {
    RingPtr ring(quavel_ring_create(10, 0));
    EXPECT_EQ(quavel_ring_channels(ring.get()), 2u);
}

TEST(Ring, RefusesSizesWhoseCapacityWouldOverflow) {
    // Doubling past 2^31 frames would wrap to 0 and never end.
    EXPECT_EQ(quavel_ring_create(0x80000001u, 2), nullptr);
    EXPECT_EQ(quavel_ring_create(0xFFFFFFFFu, 1), nullptr);
}

TEST(Ring, NullRingAnswersZero) {
    float f[2] = {1, 2};
    EXPECT_EQ(quavel_ring_capacity(nullptr), 0u);
    EXPECT_EQ(quavel_ring_available_read(nullptr), 0u);
    EXPECT_EQ(quavel_ring_available_write(nullptr), 0u);
    EXPECT_EQ(quavel_ring_write(nullptr, f, 1), 0u);
    quavel_ring_reset(nullptr);
    quavel_ring_destroy(nullptr);
}

TEST(Ring, FullRingTakesNothingAndKeepsItsFrames) {
    RingPtr ring(quavel_ring_create(1024, 1));
    const auto a = rampFrames(1024, 1);
    EXPECT_EQ(quavel_ring_write(ring.get(), a.data(), 0), 0u);
    EXPECT_EQ(quavel_ring_write(ring.get(), a.data(), 1000), 1000u);
    EXPECT_EQ(quavel_ring_write(ring.get(), a.data(), 1000), 24u);  // only the free part
    const auto b = rampFrames(10, 1, 5000);
    EXPECT_EQ(quavel_ring_write(ring.get(), b.data(), 10), 0u);
    EXPECT_EQ(quavel_ring_available_read(ring.get()), 1024u);
    EXPECT_EQ(quavel_ring_available_write(ring.get()), 0u);

    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    auto out = render(rt.get(), 1024, 1);
    for (uint32_t j = 0; j < 1000; ++j) ASSERT_EQ(out.channels[0][j], float(j));
    for (uint32_t j = 0; j < 24; ++j) ASSERT_EQ(out.channels[0][1000 + j], float(j));
}

TEST(Ring, WriteAcrossTheEndContinuesAtTheStart) {
    RingPtr ring(quavel_ring_create(1024, 2));
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    const auto first = rampFrames(1000, 2);
    ASSERT_EQ(quavel_ring_write(ring.get(), first.data(), 1000), 1000u);
    render(rt.get(), 1000, 2);
    const auto second = rampFrames(100, 2, 7000);  // slots 1000..1023 then 0..75
    ASSERT_EQ(quavel_ring_write(ring.get(), second.data(), 100), 100u);
    EXPECT_EQ(quavel_ring_available_read(ring.get()), 100u);
    auto out = render(rt.get(), 100, 2);
    for (uint32_t j = 0; j < 100; ++j) {
        ASSERT_EQ(out.channels[0][j], float(7000 + j)) << j;
        ASSERT_EQ(out.channels[1][j], float(7000 + j) + 0.1f) << j;
    }
}

TEST(Ring, ResetEmptiesTheRing) {
    RingPtr ring(quavel_ring_create(2048, 2));
    const auto a = rampFrames(1500, 2);
    quavel_ring_write(ring.get(), a.data(), 1500);
    quavel_ring_reset(ring.get());
    EXPECT_EQ(quavel_ring_available_read(ring.get()), 0u);
    EXPECT_EQ(quavel_ring_available_write(ring.get()), 2048u);
}
