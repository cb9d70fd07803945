/*
 * Pins down the bytes OutputConversion writes for each PCM format, little-endian, lowest byte
 * first. Hand-computed tables cover float input and left-aligned 32-bit integer input, and a short
 * two-channel buffer covers the interleaving of planes. The last test then runs both kinds of
 * input over a wide spread of values and requires equal bytes, so a change to rounding or scaling
 * in one path has to be matched in the other.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Engine/OutputConversion.h"

using namespace quavel;

TEST(OutputConversion, IntegerSamplesComeOutExactlyAndClamp) {
    struct Case {
        float in;
        PcmFormat format;
        std::vector<uint8_t> out;
    };
    // NaN compares false with any bound, so a clamp made of comparisons may not catch it; the
    // table expects silence.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Full scale is asymmetric: 1.0 in 16 bits would be 32768, one past 0x7FFF, so it clamps,
    // while -1.0 is exactly 0x8000.
    const Case cases[] = {
        {-1.0f, PcmFormat::S16_LE, {0x00, 0x80}},
        {32767.0f / 32768, PcmFormat::S16_LE, {0xFF, 0x7F}},
        {1.0f, PcmFormat::S16_LE, {0xFF, 0x7F}},  // clamped
        {-2.0f, PcmFormat::S16_LE, {0x00, 0x80}},
        {-1.0f / 32768, PcmFormat::S16_LE, {0xFF, 0xFF}},
        {nan, PcmFormat::S16_LE, {0x00, 0x00}},
        {0x123456 / 8388608.0f, PcmFormat::S24_3LE, {0x56, 0x34, 0x12}},
        {-1.0f / 8388608, PcmFormat::S24_3LE, {0xFF, 0xFF, 0xFF}},
        {1.0f, PcmFormat::S24_3LE, {0xFF, 0xFF, 0x7F}},
        {-1.0f / 8388608, PcmFormat::S24_LE, {0xFF, 0xFF, 0xFF, 0xFF}},  // sign-extended container
        {0x123456 / 8388608.0f, PcmFormat::S32_LE, {0x00, 0x56, 0x34, 0x12}},  // 24-bit source shifted by 8
        {1.0f, PcmFormat::S32_LE, {0xFF, 0xFF, 0xFF, 0x7F}},
        {-1.0f, PcmFormat::S32_LE, {0x00, 0x00, 0x00, 0x80}},
        {-0.0f, PcmFormat::FLOAT_LE, {0x00, 0x00, 0x00, 0x80}},  // bit for bit
        {1.5f, PcmFormat::FLOAT_LE, {0x00, 0x00, 0xC0, 0x3F}},     // floats are not clamped
    };
    for (const auto& c : cases) {
        // Four bytes fit the widest format here. The 0xAA filler appears in no expected value, so
        // a byte left unwritten shows up; the resize then drops what lies past the sample.
        std::vector<uint8_t> out(4, 0xAA);
        OutputConversion::fromInterleaved(&c.in, 1, c.format, out.data());
        out.resize(c.out.size());
        EXPECT_EQ(out, c.out) << pcmFormatName(c.format) << " " << c.in;
    }
}

TEST(OutputConversion, PlanarIsInterleavedFrameByFrame) {
    // Each sample is a different count of 16-bit steps, so a swapped channel or frame changes the
    // bytes.
    const float left[] = {1.0f / 32768, 2.0f / 32768}, right[] = {-1.0f / 32768, -2.0f / 32768};
    const float* planes[] = {left, right};
    std::vector<uint8_t> out(8);
    OutputConversion::fromPlanar(planes, 2, 2, PcmFormat::S16_LE, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0xFE, 0xFF}));
}

TEST(OutputConversion, IntegerSamplesKeepTheirTopBitsRoundedToEven) {
    struct Case {
        int32_t in;
        PcmFormat format;
        std::vector<uint8_t> out;
    };
    // Rounding to 16 bits, 0x12348000 lies halfway between 0x1234 and 0x1235 and goes to the even
    // 0x1234; 0x12358000 goes up to 0x1236.
    const Case cases[] = {
        {0x12345600, PcmFormat::S24_3LE, {0x56, 0x34, 0x12}},  // a 24-bit sample passes unchanged
        {int32_t(0xFFFFFF00), PcmFormat::S24_LE, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x12340000, PcmFormat::S16_LE, {0x34, 0x12}},
        {0x12348000, PcmFormat::S16_LE, {0x34, 0x12}},  // a tie goes to the even neighbour
        {0x12358000, PcmFormat::S16_LE, {0x36, 0x12}},
        {0x12348001, PcmFormat::S16_LE, {0x35, 0x12}},
        {0x7FFFFFFF, PcmFormat::S16_LE, {0xFF, 0x7F}},  // rounding up past the top clamps
        {INT32_MIN, PcmFormat::S24_3LE, {0x00, 0x00, 0x80}},
        {0x12345678, PcmFormat::S32_LE, {0x78, 0x56, 0x34, 0x12}},
        {INT32_MIN, PcmFormat::FLOAT_LE, {0x00, 0x00, 0x80, 0xBF}},  // -1.0
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(4, 0xAA);
        const void* planes[] = {&c.in};
        OutputConversion::fromPlanarInt(planes, 1, 1, c.format, out.data());
        out.resize(c.out.size());
        EXPECT_EQ(out, c.out) << pcmFormatName(c.format) << " " << c.in;
    }
}

TEST(OutputConversion, IntegersRoundAsTheFloatsOfTheSameValue) {
    // Any 32-bit sample a float holds exactly gives the same bytes either way.
    for (const PcmFormat format : {PcmFormat::S16_LE, PcmFormat::S24_3LE, PcmFormat::S32_LE})
        for (int64_t k = -40000; k <= 40000; k += 7) {
            // The extreme, -40000 * 53687 = -2147480000, still fits int32_t; a larger bound or
            // factor could wrap.
            const int32_t x = int32_t(k * 53687);  // spread over the whole range, low bits varied
            const float f = float(x) / 2147483648.0f;
            // A float holds 24 significant bits: k = 313 gives 16804031, odd and above 2^24, so it
            // is skipped.
            if (double(f) * 2147483648.0 != double(x)) continue;
            // Both buffers start zeroed, so the bytes a narrower format leaves untouched compare
            // equal.
            std::vector<uint8_t> fromInt(4), fromFloat(4);
            const void* planes[] = {&x};
            OutputConversion::fromPlanarInt(planes, 1, 1, format, fromInt.data());
            OutputConversion::fromInterleaved(&f, 1, format, fromFloat.data());
            ASSERT_EQ(fromInt, fromFloat) << pcmFormatName(format) << " " << x;
        }
}
