/*
 * Interleaves DSD bytes into marked 24-bit words held as floats, reversing the bits of LSB-first
 * input so the earliest lands highest.
 */
#include "RealTime/dop.h"

/* Swaps nibbles, then bit pairs, then neighbours: 0x01 becomes 0x10, 0x40, 0x80. */
static uint8_t reverseBits(uint8_t b) {
    b = (uint8_t)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (uint8_t)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = (uint8_t)((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

int quavel_dop_pack(const uint8_t* const* channelBytes, int channels, int bytesPerChannel,
                    int lsbFirst, uint8_t* marker, float* out) {
    const int frames = bytesPerChannel / 2;
    if (frames < 1) return frames < 0 ? 0 : frames;
    uint8_t m = *marker;
    for (int j = 0; j < frames; ++j) {
        for (int k = 0; k < channels; ++k) {
            uint8_t b0 = channelBytes[k][2 * j];
            uint8_t b1 = channelBytes[k][2 * j + 1];
            if (lsbFirst) {
                b0 = reverseBits(b0);
                b1 = reverseBits(b1);
            }
            /* The word as a signed 24-bit value: 0xFA.... is negative. */
            int32_t word = (int32_t)((uint32_t)m << 16 | (uint32_t)b0 << 8 | b1);
            /* 0xFA0000 becomes -393216, or -0.046875 as a float; 24 bits and a power-of-two
               divisor keep this exact. */
            if (word & 0x800000) word -= 0x1000000;
            out[(long)j * channels + k] = (float)word / 8388608.0f;
        }
        /* Flipped per frame, so its channels share one marker. */
        m = m == 0x05 ? 0xFA : 0x05;
    }
    *marker = m;
    return frames;
}
