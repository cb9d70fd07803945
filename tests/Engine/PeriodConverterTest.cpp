/*
 * Checks the path a period takes through a converter: the test fills the render buffers, convert
 * turns them into interleaved device samples, and bytes exposes the result. Both calls count in
 * frames at the device's rate, while renderFrames counts at the stream's rate. When the rates
 * differ, flush must be repeated until it returns 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/PeriodConverter.h"

using namespace quavel;

namespace {

// Fills each channel of the render buffers with `value` (floats) or `word` (integers).
void renderFloats(PeriodConverter& conv, float value) {
    const quavel_buffer_list list = conv.renderBuffers();
    for (uint32_t c = 0; c < list.count; ++c) {
        auto* samples = static_cast<float*>(list.buffers[c].data);
        // Channel c gets value times c + 1, so swapped or duplicated channels show up in the
        // output.
        for (size_t i = 0; i < list.buffers[c].byte_size / sizeof(float); ++i) samples[i] = value * float(c + 1);
    }
}

// The index counts interleaved samples, not frames: in stereo, frame 479 is samples 958 and 959.
int16_t s16At(const PeriodConverter& conv, size_t sample) {
    int16_t v;
    std::memcpy(&v, conv.bytes() + sample * 2, 2);
    return v;
}

}  // namespace

TEST(PeriodConverter, APeriodAtTheDevicesRateIsInterleavedExactly) {
    auto conv = PeriodConverter::create(2, 48000, 48000, 480, PcmFormat::S16_LE);
    ASSERT_TRUE(conv);
    EXPECT_FALSE(conv->converting());
    EXPECT_EQ(conv->renderFrames(), 480u);
    renderFloats(*conv, 1000.0f / 32768.0f);
    EXPECT_EQ(conv->convert(0), 480u);
    EXPECT_EQ(s16At(*conv, 0), 1000);
    EXPECT_EQ(s16At(*conv, 1), 2000);
    EXPECT_EQ(s16At(*conv, 958), 1000);
    EXPECT_EQ(s16At(*conv, 959), 2000);
    EXPECT_EQ(conv->flush(), 0u);  // nothing held back
}

TEST(PeriodConverter, IntegersTheRenderHandsBackKeepTheirBits) {
    auto conv = PeriodConverter::create(1, 44100, 44100, 441, PcmFormat::S32_LE);
    ASSERT_TRUE(conv);
    const quavel_buffer_list list = conv->renderBuffers();
    auto* words = static_cast<int32_t*>(list.buffers[0].data);
    // A float near this value steps by 32, so a detour through float would turn the last offset,
    // 440, into 448.
    for (size_t i = 0; i < 441; ++i) words[i] = int32_t(0x12345600 + int32_t(i));
    EXPECT_EQ(conv->convert(QUAVEL_RENDER_OUTPUT_IS_INTEGER), 441u);
    int32_t last;
    std::memcpy(&last, conv->bytes() + 440 * 4, 4);
    EXPECT_EQ(last, 0x12345600 + 440);
}

TEST(PeriodConverter, AnotherRateIsConvertedAndWhatTheConversionHoldsIsFlushedAtTheEnd) {
    auto conv = PeriodConverter::create(2, 44100, 48000, 1920, PcmFormat::FLOAT_LE);
    ASSERT_TRUE(conv);
    EXPECT_TRUE(conv->converting());
    EXPECT_EQ(conv->renderFrames(), 1764u);  // 40 ms of the stream a period
    uint64_t out = 0;
    // 25 periods of 1764 frames are 44100, exactly one second of the stream.
    for (int period = 0; period < 25; ++period) {
        renderFloats(*conv, 0.25f);
        out += conv->convert(0);
    }
    while (const unsigned long done = conv->flush()) out += done;
    // A second of the stream gives a second at the device's rate.
    EXPECT_NEAR(double(out), 48000.0, 2.0);
}

TEST(PeriodConverter, SilenceFillsWhatItHoldsWithZeros) {
    auto conv = PeriodConverter::create(2, 44100, 44100, 441, PcmFormat::S24_3LE);
    ASSERT_TRUE(conv);
    // Non-zero samples go through first, so the zeros below must come from silence and not from an
    // untouched buffer.
    renderFloats(*conv, 0.5f);
    conv->convert(0);
    ASSERT_EQ(conv->silence(), 441u);
    for (size_t i = 0; i < 441 * 2 * 3; ++i) ASSERT_EQ(conv->bytes()[i], 0) << i;
}
