// DoP packing: markers alternate across calls, the payload is the file's bytes
// (earliest bit first), and a device scaling by 2^23 gets the exact word back.
#include "RealTime/dop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint8_t reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
    return r;
}

uint32_t wordOf(float f) {
    const double scaled = double(f) * 8388608.0;
    EXPECT_EQ(scaled, std::floor(scaled));
    return uint32_t(int32_t(scaled)) & 0xFFFFFF;
}

TEST(DopPack, MarkersAlternateAndPayloadIsTheFilesBytes) {
    for (int lsb : {0, 1}) {
        std::vector<uint8_t> left(64), right(64);
        for (int i = 0; i < 64; ++i) {
            left[i] = uint8_t(i * 37 + 1);
            right[i] = uint8_t(255 - i * 11);
        }
        const uint8_t* chans[] = {left.data(), right.data()};
        uint8_t marker = 0x05;
        std::vector<float> out;
        // Two calls of odd frame counts: the marker carries across.
        for (int at : {0, 30}) {
            const uint8_t* part[] = {chans[0] + at, chans[1] + at};
            const int bytes = at == 0 ? 30 : 34;
            std::vector<float> chunk(bytes / 2 * 2);
            EXPECT_EQ(quavel_dop_pack(part, 2, bytes, lsb, &marker, chunk.data()), bytes / 2);
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(marker, 0x05);  // 32 frames so far
        for (int j = 0; j < 32; ++j)
            for (int k = 0; k < 2; ++k) {
                const auto& src = k == 0 ? left : right;
                const uint8_t b0 = lsb ? reversed(src[2 * j]) : src[2 * j];
                const uint8_t b1 = lsb ? reversed(src[2 * j + 1]) : src[2 * j + 1];
                const uint32_t expected = uint32_t(j % 2 == 0 ? 0x05 : 0xFA) << 16 | b0 << 8 | b1;
                EXPECT_EQ(wordOf(out[j * 2 + k]), expected) << "lsb " << lsb << " frame " << j;
                EXPECT_EQ(out[j * 2 + k] > 0, j % 2 == 0);
            }
    }
}

TEST(DopPack, ShortInputsAndNoChannels) {
    uint8_t bytes[3] = {1, 2, 3};
    const uint8_t* chans[] = {bytes};
    float out[4] = {7, 7, 7, 7};
    uint8_t marker = 0xFA;
    EXPECT_EQ(quavel_dop_pack(chans, 1, 1, 0, &marker, out), 0);
    EXPECT_EQ(marker, 0xFA);
    EXPECT_EQ(out[0], 7);
    // An odd byte count leaves the last byte out.
    EXPECT_EQ(quavel_dop_pack(chans, 1, 3, 0, &marker, out), 1);
    EXPECT_EQ(wordOf(out[0]), 0xFA0102u);
    EXPECT_EQ(out[1], 7);
    // No channels: nothing written, the marker still counts the frames.
    marker = 0x05;
    EXPECT_EQ(quavel_dop_pack(nullptr, 0, 6, 0, &marker, out), 3);
    EXPECT_EQ(marker, 0xFA);
    // An unknown marker value restarts the alternation at 0x05.
    marker = 0x33;
    uint8_t four[4] = {0, 0, 0, 0};
    const uint8_t* one[] = {four};
    quavel_dop_pack(one, 1, 4, 0, &marker, out);
    EXPECT_EQ(wordOf(out[0]) >> 16, 0x33u);
    EXPECT_EQ(wordOf(out[1]) >> 16, 0x05u);
}

}  // namespace
