/*
 * Drives quavel_render with hand-built buffer lists and checks the samples, flags, counters,
 * meters and scope it leaves behind. Most tests follow one path: attach a ring to the render
 * block, queue interleaved frames, set volume, pause or bit-exact state, render, then compare the
 * planar output with values worked out by hand. State lives in the block between calls, so the
 * order of steps matters: the gain a call ends on is where the next ramp starts, meter takes clear
 * what they return, and frames left in the ring come out of the next render. The last tests cover
 * rings that carry 32-bit integers, floats, or a change from one to the other.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "RtTestSupport.h"

using namespace quavel::test;

namespace {

// Each test gets a fresh render block but no ring; ring stays null until useRing, so push and the
// ring calls need useRing first.
struct RenderFixture : ::testing::Test {
    RtPtr rt{quavel_rt_create()};
    RingPtr ring;

    // Replaces any earlier ring and then points the block at the new one. The reset drops the old
    // ring while the block still refers to it, so no render may come between the two lines.
    void useRing(uint32_t channels, uint32_t frames = 1024) {
        ring.reset(quavel_ring_create(frames, channels));
        quavel_rt_set_ring(rt.get(), ring.get());
    }
    // Takes interleaved samples and queues size / channels frames, so the vector should hold whole
    // frames: 24 samples on a stereo ring are 12 frames. The ASSERT also fails on a partial write,
    // but it returns from push alone; the calling test carries on.
    void push(const std::vector<float>& interleaved) {
        const uint32_t ch = quavel_ring_channels(ring.get());
        ASSERT_EQ(quavel_ring_write(ring.get(), interleaved.data(), uint32_t(interleaved.size() / ch)),
                  interleaved.size() / ch);
    }
};

// Float equality cannot prove a bit-exact copy: -0.0 equals 0.0 and NaN differs from itself.
// Comparing the raw 32 bits settles both.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

TEST_F(RenderFixture, NullListOrBlockIsHarmless) {
    EXPECT_EQ(quavel_render(rt.get(), nullptr, nullptr, 0, 16, nullptr), 0);
    std::vector<float> buf(16, 5.0f);
    // Buffer sizes are in bytes: 16 floats are 64.
    quavel_buffer b{buf.data(), 64};
    quavel_buffer_list list{1, &b};
    uint32_t flags = 0;
    // With no block there is still a device buffer to fill, so the call must zero it and flag
    // silence rather than leave the old 5.0 samples to be played.
    EXPECT_EQ(quavel_render(nullptr, &flags, nullptr, 0, 16, &list), 0);
    EXPECT_EQ(flags, QUAVEL_RENDER_OUTPUT_IS_SILENCE);
    EXPECT_EQ(buf, std::vector<float>(16, 0.0f));
}

TEST_F(RenderFixture, SilenceWithoutRingOrWhilePaused) {
    // No ring: full buffers zeroed (also past the frame count), silence flagged.
    auto out = render(rt.get(), 8, 2, 12);
    // The render asked for 8 frames in buffers of 12 floats, so the last 4 samples show that the
    // whole buffer is cleared.
    EXPECT_EQ(out.flags, QUAVEL_RENDER_OUTPUT_IS_SILENCE);
    for (const auto& ch : out.channels) EXPECT_EQ(ch, std::vector<float>(12, 0.0f));

    useRing(2);
    push(rampFrames(100, 2, 1));
    quavel_rt_set_active(rt.get(), 1);
    quavel_rt_set_paused(rt.get(), 1);
    out = render(rt.get(), 64, 2);
    EXPECT_EQ(out.flags, QUAVEL_RENDER_OUTPUT_IS_SILENCE);
    EXPECT_EQ(out.channels[0], std::vector<float>(64, 0.0f));
    // A paused call leaves the queue alone: all 100 frames remain, none count as rendered, and no
    // underrun is recorded although the block is active.
    EXPECT_EQ(quavel_ring_available_read(ring.get()), 100u);
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 0u);
    EXPECT_EQ(quavel_rt_underruns(rt.get()), 0u);

    quavel_rt_set_paused(rt.get(), 0);
    out = render(rt.get(), 64, 2);
    EXPECT_EQ(out.flags, 0u);
    // Play resumes at the first queued frame, whose left sample is 1, so nothing was skipped
    // during the pause.
    EXPECT_EQ(out.channels[0][0], 1.0f);
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 64u);
}

TEST_F(RenderFixture, ShortfallZeroFillsAndCountsAnUnderrunOnlyWhileActive) {
    useRing(2);
    struct Case {
        // An underrun is counted per call, not per missing frame: 16 frames short and 2 frames
        // short both give 1. An inactive block gets the same zero fill without the count.
        int active;
        uint32_t queued, asked;
        uint64_t underruns;
    };
    const Case cases[] = {{1, 0, 16, 1}, {1, 3, 5, 1}, {1, 5, 5, 0}, {0, 0, 16, 0}, {0, 3, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "active " << c.active << " queued " << c.queued);
        // Emptying the ring and the counters makes each case's expected totals absolute instead of
        // depending on the cases before it.
        quavel_ring_reset(ring.get());
        quavel_rt_reset_counters(rt.get());
        quavel_rt_set_active(rt.get(), c.active);
        if (c.queued) push(rampFrames(c.queued, 2, 1));
        auto out = render(rt.get(), c.asked, 2);
        // Even a call that found nothing queued is not flagged as silence here, unlike a paused
        // one. With 3 frames queued and 5 asked, the output is 1, 2, 3, 0, 0 and 3 frames count as
        // rendered.
        EXPECT_EQ(out.flags, 0u);
        for (uint32_t j = 0; j < c.asked; ++j)
            EXPECT_EQ(out.channels[0][j], j < c.queued ? float(j + 1) : 0.0f) << j;
        EXPECT_EQ(quavel_rt_underruns(rt.get()), c.underruns);
        EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), c.queued);
    }
}

TEST_F(RenderFixture, ChannelMapping) {
    struct Case {
        uint32_t ringChannels, buffers;
        std::vector<int> source;  // ring channel per buffer, -1 for silence
    };
    const Case cases[] = {
        {1, 2, {0, 0}},         // mono to a stereo device: both carry it
        {2, 3, {0, 1, -1}},     // the third buffer is zero
        {2, 1, {0}},            // a stereo ring to one buffer plays the left channel
        {6, 6, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ringChannels << " -> " << c.buffers);
        useRing(c.ringChannels);
        // rampFrames makes the source channel readable from the sample: frame j of channel c is j
        // + 1 + c / 10, so channel 2 starts at 1.2 and a swapped channel shows up at once.
        push(rampFrames(32, c.ringChannels, 1));
        auto out = render(rt.get(), 32, c.buffers);
        for (uint32_t i = 0; i < c.buffers; ++i)
            for (uint32_t j = 0; j < 32; ++j)
                ASSERT_EQ(out.channels[i][j], c.source[i] < 0 ? 0.0f : float(j + 1) + c.source[i] / 10.0f);
    }
}

TEST_F(RenderFixture, BufferSizesBoundWhatIsWritten) {
    useRing(2);
    push(rampFrames(8, 2, 1));
    std::vector<float> shortBuf(3, 99.0f), longBuf(12, 99.0f);
    // The three buffers are one shorter than the 8 frames asked, one with no memory, and one
    // longer. The null buffer still takes up position 1, which puts the long one at position 2,
    // beyond the stereo ring.
    quavel_buffer b[3] = {{shortBuf.data(), 3 * 4}, {nullptr, 64}, {longBuf.data(), 12 * 4}};
    quavel_buffer_list list{3, b};
    quavel_render(rt.get(), nullptr, nullptr, 0, 8, &list);
    EXPECT_EQ(shortBuf, (std::vector<float>{1, 2, 3}));
    // The third buffer is past the ring's channels: its first F samples are zero, the rest untouched.
    for (int j = 0; j < 12; ++j) EXPECT_EQ(longBuf[j], j < 8 ? 0.0f : 99.0f);
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 8u);  // the frames are consumed whatever the buffers
}

TEST_F(RenderFixture, BitExactCopiesEveryBitWhateverTheVolume) {
    useRing(1);
    // Values that arithmetic could disturb: a negative zero, a subnormal, the largest float below
    // 1, infinity and NaN. Bit-exact is not switched on here, so the test also relies on it being
    // the state of a new block.
    const std::vector<float> odd = {-0.0f, 1e-40f, -1.0f, 0.99999994f, std::numeric_limits<float>::infinity(),
                                    std::nanf("")};
    push(odd);
    quavel_rt_set_volume(rt.get(), 0.3f);
    auto out = render(rt.get(), uint32_t(odd.size()), 1);
    for (size_t j = 0; j < odd.size(); ++j) EXPECT_EQ(bits(out.channels[0][j]), bits(odd[j])) << j;
}

TEST_F(RenderFixture, VolumeRampsLinearlyAcrossOneCall) {
    useRing(2);
    quavel_rt_set_bitexact(rt.get(), 0);
    // 12 stereo frames, enough for three calls of 4.
    push(std::vector<float>(24, 1.0f));
    EXPECT_EQ(render(rt.get(), 4, 2).channels[0], std::vector<float>(4, 1.0f));  // playing at unity
    quavel_rt_set_volume(rt.get(), 0.5f);
    auto out = render(rt.get(), 4, 2);
    // The gain goes from 1 to 0.5 over 4 frames, a step of 0.125 applied before the first frame.
    // The last frame therefore lands on the target and the next call has no ramp left to finish.
    const std::vector<float> ramp = {0.875f, 0.75f, 0.625f, 0.5f};
    EXPECT_EQ(out.channels[0], ramp);
    EXPECT_EQ(out.channels[1], ramp);  // every buffer gets the same ramp
    out = render(rt.get(), 4, 2);
    EXPECT_EQ(out.channels[0], std::vector<float>(4, 0.5f));  // the next call starts where it ended
}

TEST_F(RenderFixture, AVolumeSetWhileNothingPlaysHoldsFromTheFirstFrame) {
    // Frames play, something stops them, the volume is set, and play goes on:
    // the first frame is at the new volume, not on a ramp from the old one
    // (−40 dB after a launch at 10 % came out near full level for the first
    // period). 99 → 100 % with integers plays them exactly.
    struct Case {
        // rest brings play to a halt after the first render, then the volume changes, then resume
        // undoes the halt. A before of 0 means that nothing has played on this block yet.
        const char* name;
        float before, volume;
        std::function<void(quavel_rt*)> rest, resume;
    };
    const auto none = [](quavel_rt*) {};
    const Case cases[] = {
        {"a new block (a launch)", 0.0f, 0.01f, none, none},
        {"a stream stopped and started", 1.0f, 0.1f, [](quavel_rt* r) { quavel_rt_set_active(r, 0); },
         [](quavel_rt* r) { quavel_rt_set_active(r, 1); }},
        {"a pause the device holds (no call)", 1.0f, 0.1f, [](quavel_rt* r) { quavel_rt_set_paused(r, 1); },
         [](quavel_rt* r) { quavel_rt_set_paused(r, 0); }},
        {"a pause fed silence", 1.0f, 0.1f,
         [](quavel_rt* r) {
             quavel_rt_set_paused(r, 1);
             std::vector<float> a(4), b(4);
             quavel_buffer bufs[2] = {{a.data(), 16}, {b.data(), 16}};
             quavel_buffer_list list{2, bufs};
             quavel_render(r, nullptr, nullptr, 0, 4, &list);
         },
         [](quavel_rt* r) { quavel_rt_set_paused(r, 0); }},
        {"an underrun", 1.0f, 0.1f,
         [](quavel_rt* r) {
             std::vector<float> a(4), b(4);
             quavel_buffer bufs[2] = {{a.data(), 16}, {b.data(), 16}};
             quavel_buffer_list list{2, bufs};
             quavel_render(r, nullptr, nullptr, 0, 4, &list);
         },
         none},
        {"99 to 100 % while stopped", 0.99f, 1.0f, [](quavel_rt* r) { quavel_rt_set_active(r, 0); },
         [](quavel_rt* r) { quavel_rt_set_active(r, 1); }},
    };
    // Two stereo frames, with values that need more than a float's 24 bits. The expected result
    // uses the same rounding: 0x7FFFFFFF becomes 2^31 as a float, so it should come out as exactly
    // 1.0 times the volume.
    const std::vector<int32_t> ints = {0x12345601, -0x7654321, 0x7FFFFFFF, INT32_MIN};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        // A new block per case, so the gain and play state of the previous case cannot decide this
        // one.
        rt.reset(quavel_rt_create());
        useRing(2);
        quavel_rt_set_bitexact(rt.get(), 0);  // digital volume, not bit-exact
        quavel_rt_set_active(rt.get(), 1);
        if (c.before > 0) {  // something played at that volume first
            quavel_rt_set_volume(rt.get(), c.before);
            // Eight samples are 4 frames, and the render below reads them all. The ring is then
            // empty when rest runs, which is what makes the underrun case run dry.
            push(std::vector<float>(8, 0.5f));
            render(rt.get(), 4, 2);
        }
        c.rest(rt.get());
        quavel_rt_set_volume(rt.get(), c.volume);
        c.resume(rt.get());
        quavel_ring_reset(ring.get());
        ASSERT_EQ(quavel_ring_write_int(ring.get(), ints.data(), 2), 2u);
        // Both frames are compared at the full new volume. A ramp from 1.0 to 0.1 over these 2
        // frames would give the first one a gain of 0.55.
        const auto out = render(rt.get(), 2, 2);
        for (size_t j = 0; j < ints.size(); ++j)
            EXPECT_EQ(out.channels[j % 2][j / 2], float(ints[j]) / 2147483648.0f * c.volume) << j;
    }

    // A change while playing still ramps.
    push(std::vector<float>(8, 1.0f));
    render(rt.get(), 2, 2);
    quavel_rt_set_volume(rt.get(), 0.5f);
    EXPECT_EQ(render(rt.get(), 2, 2).channels[0], (std::vector<float>{0.75f, 0.5f}));
}

TEST_F(RenderFixture, MetersMeasureTheOutputAfterGain) {
    useRing(2);
    quavel_rt_set_volume(rt.get(), 0.5f);  // ignored while bit-exact, but the gain follows it
    // Channel 0 gets 0.5, -0.5, NaN and channel 1 gets -1, 0.25, 0. The peak is of magnitudes, so
    // channel 1 reads 1.0, which also shows that the 0.5 volume was not applied.
    push({0.5f, -1.0f, -0.5f, 0.25f, std::nanf(""), 0.0f});
    render(rt.get(), 3, 2);
    EXPECT_EQ(quavel_rt_take_peak(rt.get(), 0), 0.5f);  // NaN never becomes the peak
    EXPECT_EQ(quavel_rt_take_peak(rt.get(), 1), 1.0f);
    EXPECT_EQ(quavel_rt_take_peak(rt.get(), 1), 0.0f);  // a take resets
    // The mean square does let NaN through, unlike the peak. -1 stands for no samples since the
    // last take, so it cannot be confused with measured silence, which is 0.
    EXPECT_TRUE(std::isnan(quavel_rt_take_meansquare(rt.get(), 0)));
    EXPECT_FLOAT_EQ(quavel_rt_take_meansquare(rt.get(), 1), (1.0f + 0.0625f + 0.0f) / 3);
    EXPECT_EQ(quavel_rt_take_meansquare(rt.get(), 1), -1.0f);  // nothing since the take

    quavel_rt_set_bitexact(rt.get(), 0);
    quavel_rt_set_volume(rt.get(), 0.25f);
    push({1.0f, 1.0f, 1.0f, 1.0f});
    render(rt.get(), 2, 2);
    EXPECT_EQ(quavel_rt_take_peak(rt.get(), 0), 0.375f);  // ramp from 0.5: 0.375, 0.25
    // The gains 0.375 and 0.25 on samples of 1 give squares 0.140625 and 0.0625. A finite result
    // also shows that the earlier take cleared the NaN from the sum.
    EXPECT_FLOAT_EQ(quavel_rt_take_meansquare(rt.get(), 0), (0.140625f + 0.0625f) / 2);
}

TEST_F(RenderFixture, OnlyEightChannelsAreMetered) {
    useRing(9);
    push(std::vector<float>(9 * 4, 0.5f));
    auto out = render(rt.get(), 4, 9);
    EXPECT_EQ(out.channels[8], std::vector<float>(4, 0.5f));  // played
    EXPECT_EQ(quavel_rt_take_peak(rt.get(), 7), 0.5f);
    // The ninth channel reads like one that was never fed: peak 0 and mean square -1.
    EXPECT_EQ(quavel_rt_take_peak(rt.get(), 8), 0.0f);
    EXPECT_EQ(quavel_rt_take_meansquare(rt.get(), 8), -1.0f);
    EXPECT_EQ(quavel_rt_take_meansquare(nullptr, 0), -1.0f);
}

TEST_F(RenderFixture, LongUnreadMeanSquareStartsAfresh) {
    // Past 2^24 counted samples the next contribution replaces the pair, so an
    // unread meter cannot drift into a wrapped count or a stalled float sum.
    useRing(1, 1u << 20);
    const std::vector<float> ones(1u << 20, 1.0f);
    // Seventeen blocks of 2^20 bring the count to 17 * 2^20, past the limit of 16 * 2^20. Sixteen
    // would sit exactly on it. The zeros that follow must then replace the total: averaged in,
    // 1024 zeros would leave a mean square near 0.9999 instead of 0.
    for (int k = 0; k < 17; ++k) {
        push(ones);
        render(rt.get(), 1u << 20, 1);
    }
    push(std::vector<float>(1024, 0.0f));
    render(rt.get(), 1024, 1);
    EXPECT_EQ(quavel_rt_take_meansquare(rt.get(), 0), 0.0f);
}

TEST_F(RenderFixture, ScopeHoldsTheNewestMonoSamplesBeforeGain) {
    useRing(2, 16384);
    quavel_rt_set_bitexact(rt.get(), 0);
    quavel_rt_set_volume(rt.get(), 0.25f);
    std::vector<float> frames;
    for (int f = 0; f < 10000; ++f) {
        // Left is f and right is f + 1, so the mono mix is f + 0.5. The volume of 0.25 must not
        // show in it.
        frames.push_back(float(f));
        frames.push_back(float(f) + 1.0f);
    }
    push(frames);
    // Splitting the 10000 frames makes the newest 8192 span both calls: 4192 from the first and
    // 4000 from the second.
    render(rt.get(), 6000, 2);
    render(rt.get(), 4000, 2);
    std::vector<float> scope(10000, -1.0f);
    // The copy is capped at 8192 however much is asked, oldest first: scope[0] is frame 1808, so
    // 1808.5. The -1 at index 8192 shows that nothing is written past the returned count.
    EXPECT_EQ(quavel_rt_copy_scope(rt.get(), scope.data(), 10000), 8192);
    for (int k = 0; k < 8192; ++k) ASSERT_EQ(scope[k], float(10000 - 8192 + k) + 0.5f) << k;
    EXPECT_EQ(scope[8192], -1.0f);
    float three[3];
    EXPECT_EQ(quavel_rt_copy_scope(rt.get(), three, 3), 3);
    EXPECT_EQ(three[2], 9999.5f);

    EXPECT_EQ(quavel_rt_copy_scope(rt.get(), three, 0), 0);
    EXPECT_EQ(quavel_rt_copy_scope(rt.get(), nullptr, 3), 0);
    EXPECT_EQ(quavel_rt_copy_scope(nullptr, three, 3), 0);
}

// A copy ends at the frame asked (the frame being heard), never past the
// newest, never further back than the history holds; counted from a reset.
TEST_F(RenderFixture, TheScopeEndsAtTheFrameAsked) {
    useRing(1, 262144);
    quavel_rt_set_bitexact(rt.get(), 0);
    std::vector<float> frames;
    for (int f = 0; f < 200000; ++f) frames.push_back(float(f));
    push(frames);
    // Forty calls of 5000 frames. Each sample equals its frame number, which a float holds exactly
    // up to 2^24.
    for (int done = 0; done < 200000; done += 5000) render(rt.get(), 5000, 1);
    // end is a frame count, so the last sample copied is frame end - 1: 150000 gives 149999.
    // 250000 is beyond what was rendered and is pulled back to the newest. 1000 is older than the
    // history, so the copy moves forward to the two oldest samples held, frames 200000 -
    // QUAVEL_SCOPE_HISTORY and the one after.
    struct Case {
        uint64_t end;
        float last;  // the last sample copied
    } cases[] = {{150000, 149999.0f}, {200000, 199999.0f}, {250000, 199999.0f},
                 {1000, float(200000 - QUAVEL_SCOPE_HISTORY + 1)}};
    for (const Case& c : cases) {
        float two[2] = {-1.0f, -1.0f};
        ASSERT_EQ(quavel_rt_copy_scope_at(rt.get(), two, 2, c.end), 2);
        EXPECT_EQ(two[1], c.last) << c.end;
        EXPECT_EQ(two[0], c.last - 1.0f) << c.end;
    }
}

TEST_F(RenderFixture, MonoRingFeedsTheScopeDirectly) {
    useRing(1);
    // With one channel there is nothing to average, so the scope must show the samples themselves
    // even though two buffers are being filled.
    push({0.25f, -0.75f});
    render(rt.get(), 2, 2);
    float s[2];
    ASSERT_EQ(quavel_rt_copy_scope(rt.get(), s, 2), 2);
    EXPECT_EQ(s[0], 0.25f);
    EXPECT_EQ(s[1], -0.75f);
}

TEST_F(RenderFixture, CountersReset) {
    useRing(2);
    quavel_rt_set_active(rt.get(), 1);
    push(rampFrames(10, 2));
    render(rt.get(), 16, 2);
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 10u);
    EXPECT_EQ(quavel_rt_underruns(rt.get()), 1u);
    quavel_rt_reset_counters(rt.get());
    EXPECT_EQ(quavel_rt_frames_rendered(rt.get()), 0u);
    EXPECT_EQ(quavel_rt_underruns(rt.get()), 0u);
}

TEST_F(RenderFixture, IntegerFramesPassUnchangedOnlyWhenTakenAndBitExact) {
    useRing(2);
    // Every value has at most 24 significant bits, so its conversion to float is exact and the
    // float cases can be compared with equality.
    const std::vector<int32_t> frames = {0x12345600, -0x12345600, INT32_MIN, 0x7FFFFF00, 0, -256};
    struct Case {
        const char* name;
        bool accepts, bitExact;
        bool integer;
    };
    const Case cases[] = {{"taken, bit-exact", true, true, true},
                          {"not taken", false, true, false},
                          {"volume", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quavel_ring_reset(ring.get());
        ASSERT_EQ(quavel_ring_write_int(ring.get(), frames.data(), 3), 3u);
        quavel_rt_set_bitexact(rt.get(), c.bitExact ? 1 : 0);
        quavel_rt_set_volume(rt.get(), c.bitExact ? 1.0f : 0.5f);
        Rendered out;
        out.channels.assign(2, std::vector<float>(3, 99.0f));
        std::vector<quavel_buffer> list = {{out.channels[0].data(), 12}, {out.channels[1].data(), 12}};
        quavel_buffer_list bl{2, list.data()};
        // The flags go both ways: the caller offers to take integers, and the render answers
        // through the same word whether it delivered them.
        out.flags = c.accepts ? QUAVEL_RENDER_ACCEPTS_INTEGER : 0u;
        quavel_render(rt.get(), &out.flags, nullptr, 0, 3, &bl);
        EXPECT_EQ((out.flags & QUAVEL_RENDER_OUTPUT_IS_INTEGER) != 0, c.integer);
        for (size_t k = 0; k < frames.size(); ++k) {
            const float v = out.channels[k % 2][k / 2];
            if (c.integer) {
                // In integer mode the float buffers hold raw 32-bit integers, so the bits are
                // reinterpreted, not converted.
                EXPECT_EQ(int32_t(bits(v)), frames[k]) << k;
            } else {
                // Exact floats of the same scale; the volume ramps from 1 to 0.5 across the call.
                const float exact = float(frames[k]) / 2147483648.0f;
                // While the volume ramps, just the last frame has a known simple gain, the target
                // 0.5, so frames 0 and 1 are not compared in that case.
                if (c.bitExact) {
                    EXPECT_EQ(v, exact) << k;
                } else if (k / 2 == 2) {
                    EXPECT_FLOAT_EQ(v, exact * 0.5f) << k;
                }
            }
        }
        quavel_rt_set_volume(rt.get(), 1.0f);
        quavel_rt_set_bitexact(rt.get(), 1);
        render(rt.get(), 1, 2);  // the gain back at unity for the next case
    }
    // The peak comes from INT32_MIN in channel 0, whose magnitude over 2^31 is 1.
    EXPECT_FLOAT_EQ(quavel_rt_take_peak(rt.get(), 0), 1.0f);  // meters read integers at full scale 2^31
}

TEST_F(RenderFixture, ACallAcrossAChangeOfKindGivesFloatsOfBoth) {
    useRing(1);
    const std::vector<int32_t> ints = {1 << 30, -(1 << 29)};
    const std::vector<float> floats = {0.25f, -0.125f};
    ASSERT_EQ(quavel_ring_write_int(ring.get(), ints.data(), 2), 2u);
    ASSERT_EQ(quavel_ring_write(ring.get(), floats.data(), 2), 2u);
    ASSERT_EQ(quavel_ring_write_int(ring.get(), ints.data(), 2), 2u);  // one change in flight: stored as floats
    Rendered out;
    out.channels.assign(1, std::vector<float>(3, 99.0f));
    quavel_buffer b{out.channels[0].data(), 12};
    quavel_buffer_list bl{1, &b};
    out.flags = QUAVEL_RENDER_ACCEPTS_INTEGER;
    // Three frames cross from the two integers into the first float. One buffer cannot carry both
    // kinds, so the call falls back to floats although integers were accepted: 2^30 / 2^31 is 0.5
    // and -2^29 / 2^31 is -0.25.
    quavel_render(rt.get(), &out.flags, nullptr, 0, 3, &bl);
    EXPECT_FALSE(out.flags & QUAVEL_RENDER_OUTPUT_IS_INTEGER);
    EXPECT_EQ(out.channels[0], (std::vector<float>{0.5f, -0.25f, 0.25f}));
    EXPECT_EQ(render(rt.get(), 3, 1).channels[0], (std::vector<float>{-0.125f, 0.5f, -0.25f}));
}

TEST_F(RenderFixture, AChangeOfKindWaitsUntilTheLastOneWasRead) {
    useRing(1);
    const std::vector<int32_t> ints = {1 << 30};
    const std::vector<float> floats = {0.3f};
    ASSERT_EQ(quavel_ring_write(ring.get(), floats.data(), 1), 1u);
    ASSERT_EQ(quavel_ring_write_int(ring.get(), ints.data(), 1), 1u);  // a change at frame 1
    ASSERT_EQ(quavel_ring_write(ring.get(), floats.data(), 1), 1u);    // before it is read: stored as an integer
    render(rt.get(), 2, 1);                                            // the change is read
    ASSERT_EQ(quavel_ring_write(ring.get(), floats.data(), 1), 1u);    // now a change back to floats
    // The two frames left are the float stored as an integer and the one stored as a float, so
    // this call also crosses a change. 0.3 * 2^31 rounds to 644245094, and the nearest float,
    // 644245120, is 0.3f * 2^31, so the passage through an integer keeps 0.3f intact.
    const Rendered out = render(rt.get(), 2, 1);
    // 0.3 held in 32 bits, and 0.3 as it is.
    EXPECT_EQ(out.channels[0][0], float(std::lrint(0.3 * 2147483648.0)) / 2147483648.0f);
    EXPECT_EQ(out.channels[0][1], 0.3f);
}
