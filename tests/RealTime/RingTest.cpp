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

TEST(Ring, ACutIsFixedByTheConsumerAndTakesBackOnlyWhatItWillNotRead) {
    struct Case {
        const char* name;
        bool paused;      // the call that fixes the cut plays nothing
        uint32_t margin;
        uint64_t at;      // where the consumer fixes it
    };
    // 2000 frames written; calls of 100 frames from frame 300 on.
    const Case cases[] = {
        {"playing: past this call and the margin", false, 50, 450},
        {"paused: past the call to come and the margin", true, 50, 450},
        {"never past what was written", false, 5000, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingPtr ring(quavel_ring_create(4096, 2));
        RtPtr rt(quavel_rt_create());
        quavel_rt_set_ring(rt.get(), ring.get());
        const auto old = rampFrames(2000, 2);
        ASSERT_EQ(quavel_ring_write(ring.get(), old.data(), 2000), 2000u);
        render(rt.get(), 300, 2);

        uint64_t at = 0;
        quavel_ring_request_cut(ring.get(), c.margin);
        EXPECT_FALSE(quavel_ring_cut_fixed(ring.get(), &at));
        quavel_rt_set_paused(rt.get(), c.paused ? 1 : 0);
        render(rt.get(), 100, 2);
        quavel_rt_set_paused(rt.get(), 0);
        ASSERT_TRUE(quavel_ring_cut_fixed(ring.get(), &at));
        EXPECT_EQ(at, c.at);
        // Claimed, it stays, and until it is finished nothing at or past it is read.
        ASSERT_TRUE(quavel_ring_claim_cut(ring.get(), at));
        const uint64_t read = quavel_ring_read_position(ring.get());
        EXPECT_EQ(quavel_ring_available_read(ring.get()), uint32_t(at - read));
        std::vector<float> peeked(20);
        ASSERT_EQ(quavel_ring_peek(ring.get(), at, peeked.data(), 10), std::min<uint32_t>(10, uint32_t(2000 - at)));
        if (at < 2000) {
            EXPECT_EQ(peeked[0], float(at));
        }
        auto out = render(rt.get(), 4000, 2, 4000, 0.0f);
        EXPECT_EQ(quavel_ring_read_position(ring.get()), at);

        quavel_ring_finish_cut(ring.get(), at);
        EXPECT_EQ(quavel_ring_write_position(ring.get()), at);
        const auto fresh = rampFrames(100, 2, 7000);
        ASSERT_EQ(quavel_ring_write(ring.get(), fresh.data(), 100), 100u);
        out = render(rt.get(), 100, 2);
        for (uint32_t j = 0; j < 100; ++j) ASSERT_EQ(out.channels[0][j], float(7000 + j)) << j;
    }
}

TEST(Ring, AWithdrawnCutChangesNothingAndAFinishAtTheEndDropsNothing) {
    RingPtr ring(quavel_ring_create(4096, 1));
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    const auto frames = rampFrames(1000, 1);
    ASSERT_EQ(quavel_ring_write(ring.get(), frames.data(), 1000), 1000u);
    quavel_ring_request_cut(ring.get(), 10);
    EXPECT_TRUE(quavel_ring_cancel_cut(ring.get()));
    auto out = render(rt.get(), 500, 1);
    EXPECT_EQ(out.channels[0][499], 499.0f);
    uint64_t at = 0;
    EXPECT_FALSE(quavel_ring_cut_fixed(ring.get(), &at));

    quavel_ring_request_cut(ring.get(), 10);
    render(rt.get(), 100, 1);
    EXPECT_FALSE(quavel_ring_cancel_cut(ring.get()));  // fixed meanwhile
    ASSERT_TRUE(quavel_ring_cut_fixed(ring.get(), &at));
    ASSERT_TRUE(quavel_ring_claim_cut(ring.get(), at));
    quavel_ring_finish_cut(ring.get(), 1000);
    out = render(rt.get(), 400, 1);
    EXPECT_EQ(out.channels[0][399], 999.0f);
}

TEST(Ring, ACallThatReachesAnUnclaimedCutPlaysOnAndMovesItFurther) {
    // 1000 frames; calls of 100; the cut fixed at 0 + 100 + 10.
    RingPtr ring(quavel_ring_create(4096, 1));
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    quavel_rt_set_active(rt.get(), 1);
    const auto frames = rampFrames(1000, 1);
    ASSERT_EQ(quavel_ring_write(ring.get(), frames.data(), 1000), 1000u);
    quavel_ring_request_cut(ring.get(), 10);
    render(rt.get(), 100, 1);
    uint64_t at = 0;
    ASSERT_TRUE(quavel_ring_cut_fixed(ring.get(), &at));
    ASSERT_EQ(at, 110u);
    // The producer is late: the next call plays its 100 frames and moves the cut past the one after.
    auto out = render(rt.get(), 100, 1);
    EXPECT_EQ(out.channels[0][99], 199.0f);
    EXPECT_EQ(quavel_rt_underruns(rt.get()), 0u);
    EXPECT_FALSE(quavel_ring_claim_cut(ring.get(), 110));
    ASSERT_TRUE(quavel_ring_cut_fixed(ring.get(), &at));
    EXPECT_EQ(at, 300u);
    ASSERT_TRUE(quavel_ring_claim_cut(ring.get(), at));
    quavel_ring_finish_cut(ring.get(), at);
    const auto fresh = rampFrames(100, 1, 7000);
    ASSERT_EQ(quavel_ring_write(ring.get(), fresh.data(), 100), 100u);
    out = render(rt.get(), 200, 1);
    EXPECT_EQ(out.channels[0][99], 299.0f);
    EXPECT_EQ(out.channels[0][100], 7000.0f);
}

TEST(Ring, ACutDropsAChangeOfSampleKindRecordedPastIt) {
    // Floats, then integers from frame 600 on; a cut at 300 leaves floats
    // only, and integers written at 300 make a new change there.
    RingPtr ring(quavel_ring_create(4096, 1));
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    const auto floats = rampFrames(600, 1);
    ASSERT_EQ(quavel_ring_write(ring.get(), floats.data(), 600), 600u);
    const std::vector<int32_t> ints(400, 1 << 30);
    ASSERT_EQ(quavel_ring_write_int(ring.get(), ints.data(), 400), 400u);
    render(rt.get(), 100, 1);
    quavel_ring_finish_cut(ring.get(), 300);  // no render call runs meanwhile
    ASSERT_EQ(quavel_ring_write_int(ring.get(), ints.data(), 50), 50u);
    auto out = render(rt.get(), 200, 1);
    EXPECT_EQ(out.channels[0][199], 299.0f);
    out = render(rt.get(), 50, 1);
    EXPECT_EQ(out.channels[0][0], 0.5f);
}

// The frames read last stay in place, as many as the ring keeps: the producer
// has that much less room, and a rewind reads them again, no further back
// than they are kept, with the count of frames rendered going back too.
TEST(Ring, KeptFramesAreReadAgainAfterARewindAndNeverWrittenOver) {
    RingPtr ring(quavel_ring_create(1024, 1));
    quavel_ring_set_history(ring.get(), 256);
    const auto a = rampFrames(1024, 1);
    EXPECT_EQ(quavel_ring_write(ring.get(), a.data(), 1024), 1024u);  // nothing read yet: nothing kept
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    render(rt.get(), 600, 1);
    // 600 read, 256 of them kept: 344 slots free.
    EXPECT_EQ(quavel_ring_available_write(ring.get()), 344u);
    const auto b = rampFrames(400, 1, 5000);
    EXPECT_EQ(quavel_ring_write(ring.get(), b.data(), 400), 344u);
    EXPECT_EQ(quavel_rt_rewind(rt.get(), 1000), 256u);  // as far as kept
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 344u);
    EXPECT_EQ(quavel_ring_read_position(ring.get()), 344u);
    const auto again = render(rt.get(), 256, 1);
    for (uint32_t j = 0; j < 256; ++j) ASSERT_EQ(again.channels[0][j], float(344 + j));
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 600u);
}

// A change of volume or a cut asked for is seen once by the consumer, between
// calls; after a rewind the volume is ramped from the one before the change.
TEST(Ring, TheConsumerSeesEachChangeOnceAndRampsFromBeforeItAfterARewind) {
    RingPtr ring(quavel_ring_create(1024, 1));
    quavel_ring_set_history(ring.get(), 512);
    std::vector<float> ones(1024, 1.0f);
    quavel_ring_write(ring.get(), ones.data(), 1024);
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    quavel_rt_set_bitexact(rt.get(), 0);
    EXPECT_EQ(quavel_rt_changed(rt.get()), 0);
    render(rt.get(), 256, 1);
    quavel_rt_set_volume(rt.get(), 0.5f);
    render(rt.get(), 256, 1);  // ramps to 0.5 as it plays
    EXPECT_EQ(quavel_rt_changed(rt.get()), 1);
    EXPECT_EQ(quavel_rt_changed(rt.get()), 0);
    EXPECT_EQ(quavel_rt_rewind(rt.get(), 256), 256u);
    const auto again = render(rt.get(), 256, 1);
    EXPECT_GT(again.channels[0][0], 0.99f);  // from the volume before, at the frame it was heard with
    EXPECT_NEAR(again.channels[0][255], 0.5f, 1e-4);
    quavel_ring_request_cut(ring.get(), 0);
    EXPECT_EQ(quavel_rt_changed(rt.get()), 1);
}

// A read that finds fewer frames than it asks for is short (a late producer's
// ring), but not once the producer said its last frame is the stream's end;
// a frame written after that end, or a cut, makes it short again: from when
// the cut is fixed, before the producer finished it, as after (a read then
// would play silence where the frames written again go).
TEST(Ring, AReadUpToTheStreamsEndIsNotShort) {
    RingPtr ring(quavel_ring_create(1024, 1));
    const auto a = rampFrames(300, 1);
    quavel_ring_write(ring.get(), a.data(), 300);
    RtPtr rt(quavel_rt_create());
    quavel_rt_set_ring(rt.get(), ring.get());
    quavel_rt_set_active(rt.get(), 1);
    render(rt.get(), 200, 1);
    EXPECT_EQ(quavel_rt_short(rt.get(), 200), 1);
    quavel_rt_mark_end(rt.get());
    EXPECT_EQ(quavel_rt_short(rt.get(), 200), 0);
    quavel_ring_write(ring.get(), a.data(), 10);  // a track follows after all
    EXPECT_EQ(quavel_rt_short(rt.get(), 200), 1);
    quavel_rt_mark_end(rt.get());
    quavel_ring_request_cut(ring.get(), 0);
    uint64_t at = 0;
    render(rt.get(), 1, 1);  // fixes the cut
    ASSERT_TRUE(quavel_ring_cut_fixed(ring.get(), &at));
    EXPECT_EQ(quavel_rt_short(rt.get(), 200), 1);
    ASSERT_TRUE(quavel_ring_claim_cut(ring.get(), at));
    EXPECT_EQ(quavel_rt_short(rt.get(), 200), 1);
    quavel_ring_finish_cut(ring.get(), at);
    EXPECT_EQ(quavel_rt_short(rt.get(), 200), 1);
}
