/*
 * Turns float or full-scale 32-bit integer samples into the bytes of a PCM format, interleaved and
 * without gaps. Each public function picks the format once and runs a loop compiled for it, so the
 * switch inside put() or putInt() is on a constant there. Float samples are scaled by toInt(),
 * integers are reduced by narrow(). No state is kept between calls, and out needs
 * pcmFormatBytes(format) bytes for every sample.
 */
#include "Engine/OutputConversion.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quavel::OutputConversion {

namespace {

// Round to nearest with the processor's conversion instruction (a libm call
// per sample would cost more than everything else here).
inline int32_t roundToInt(double x) {
#if defined(__SSE2__)
    // Uses the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4. The
    // value must already fit in 32 bits, which the clamps in toInt() ensure.
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    return int32_t(std::lrint(x));
#endif
}

// Scales by 2^(bits-1) and clamps to the signed range, in double so that
// 32-bit limits are exact. Inputs that hold an integer sample need no rounding.
template <int Bits>
inline int32_t toInt(float v) {
    constexpr double scale = double(int64_t(1) << (Bits - 1));
    // For 16 bits the scale is 32768 and hi is 32767, so 0.5 becomes 16384 and 1.0 is clamped to
    // 32767.
    constexpr double hi = scale - 1.0;
    double x = double(v) * scale;
    // Written as a negation so that NaN, which fails every comparison, lands here too and becomes
    // silence. Exactly -1.0 also takes this branch and gives the lowest value.
    if (!(x > -scale)) return std::isnan(x) ? 0 : int32_t(-scale);
    if (x > hi) return int32_t(hi);
    return roundToInt(x);
}

inline void put(float v, PcmFormat format, uint8_t* p) {
    switch (format) {
        case PcmFormat::S16_LE: {
            // Unsigned, so the shifts below move plain bits: -2 becomes 0xFFFE and is stored as FE
            // FF.
            const auto s = uint16_t(int16_t(toInt<16>(v)));
            p[0] = uint8_t(s);
            p[1] = uint8_t(s >> 8);
            break;
        }
        case PcmFormat::S24_3LE: {
            // The byte left out holds only copies of the sign, because the value fits in 24 bits.
            const auto s = uint32_t(toInt<24>(v));
            p[0] = uint8_t(s);
            p[1] = uint8_t(s >> 8);
            p[2] = uint8_t(s >> 16);
            break;
        }
        case PcmFormat::S24_LE: {
            const auto s = uint32_t(toInt<24>(v));  // sign-extended in the 32-bit container
            std::memcpy(p, &s, 4);
            break;
        }
        case PcmFormat::S32_LE: {
            const auto s = uint32_t(toInt<32>(v));
            std::memcpy(p, &s, 4);
            break;
        }
        // Stored as it is: values beyond ±1 are not clamped in this format.
        case PcmFormat::FLOAT_LE: std::memcpy(p, &v, 4); break;
    }
}

template <PcmFormat F>
void planarLoop(const float* const* planar, unsigned channels, size_t frames, uint8_t* out) {
    const int bytes = pcmFormatBytes(F);
    for (size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) {
            // Channels advance inside frames, so two planes come out as L0 R0 L1 R1.
            put(planar[c][f], F, out);
            out += bytes;
        }
}

template <PcmFormat F>
void interleavedLoop(const float* samples, size_t count, uint8_t* out) {
    const int bytes = pcmFormatBytes(F);
    for (size_t i = 0; i < count; ++i, out += bytes) put(samples[i], F, out);
}

// The top `Bits` bits of a full-scale 32-bit sample, rounded to nearest with
// ties to even and clamped at the top.
template <int Bits>
inline int32_t narrow(int32_t x) {
    // Must be a compile-time branch: with 32 bits the shift would be 0, and half would need a
    // shift by -1.
    if constexpr (Bits == 32) {
        return x;
    } else {
        constexpr int shift = 32 - Bits;
        constexpr int64_t half = int64_t(1) << (shift - 1);
        constexpr int64_t hi = (int64_t(1) << (Bits - 1)) - 1;
        // Rounds down, also below zero, so rest is never negative. For 16 bits, -1 gives q = -1
        // and rest = 65535, which then rounds up to 0.
        int64_t q = int64_t(x) >> shift;
        const int64_t rest = int64_t(x) & ((int64_t(1) << shift) - 1);
        // For 16 bits half is 32768: 98304 is 1.5 steps and goes to 2, while 32768 is half a step
        // and stays at 0.
        if (rest > half || (rest == half && (q & 1))) ++q;
        // Only rounding up can leave the range: 2147483647 reaches 32768 and is cut to 32767. The
        // lowest input divides exactly.
        return int32_t(q > hi ? hi : q);
    }
}

inline void putInt(int32_t x, PcmFormat format, uint8_t* p) {
    switch (format) {
        case PcmFormat::S16_LE: {
            const auto s = uint16_t(int16_t(narrow<16>(x)));
            p[0] = uint8_t(s);
            p[1] = uint8_t(s >> 8);
            break;
        }
        case PcmFormat::S24_3LE: {
            const auto s = uint32_t(narrow<24>(x));
            p[0] = uint8_t(s);
            p[1] = uint8_t(s >> 8);
            p[2] = uint8_t(s >> 16);
            break;
        }
        case PcmFormat::S24_LE: {
            const auto s = uint32_t(narrow<24>(x));
            std::memcpy(p, &s, 4);
            break;
        }
        case PcmFormat::S32_LE: std::memcpy(p, &x, 4); break;
        case PcmFormat::FLOAT_LE: {
            // The conversion to float keeps 24 significant bits, so 2147483647 becomes exactly
            // 1.0. Scaling by a power of two adds no further error.
            const float v = float(x) * (1.0f / 2147483648.0f);
            std::memcpy(p, &v, 4);
            break;
        }
    }
}

template <PcmFormat F>
void planarIntLoop(const void* const* planar, unsigned channels, size_t frames, uint8_t* out) {
    const int bytes = pcmFormatBytes(F);
    for (size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) {
            int32_t x;
            // The planes are untyped, so the offset is in bytes, and memcpy needs no alignment.
            std::memcpy(&x, static_cast<const uint8_t*>(planar[c]) + f * 4, 4);
            putInt(x, F, out);
            out += bytes;
        }
}

}  // namespace

void fromPlanarInt(const void* const* planar, unsigned channels, size_t frames, PcmFormat format, uint8_t* out) {
    // There is no default: a value without a case leaves out untouched.
    switch (format) {
        case PcmFormat::S16_LE: return planarIntLoop<PcmFormat::S16_LE>(planar, channels, frames, out);
        case PcmFormat::S24_3LE: return planarIntLoop<PcmFormat::S24_3LE>(planar, channels, frames, out);
        case PcmFormat::S24_LE: return planarIntLoop<PcmFormat::S24_LE>(planar, channels, frames, out);
        case PcmFormat::S32_LE: return planarIntLoop<PcmFormat::S32_LE>(planar, channels, frames, out);
        case PcmFormat::FLOAT_LE: return planarIntLoop<PcmFormat::FLOAT_LE>(planar, channels, frames, out);
    }
}

void fromPlanar(const float* const* planar, unsigned channels, size_t frames, PcmFormat format, uint8_t* out) {
    switch (format) {
        case PcmFormat::S16_LE: return planarLoop<PcmFormat::S16_LE>(planar, channels, frames, out);
        case PcmFormat::S24_3LE: return planarLoop<PcmFormat::S24_3LE>(planar, channels, frames, out);
        case PcmFormat::S24_LE: return planarLoop<PcmFormat::S24_LE>(planar, channels, frames, out);
        case PcmFormat::S32_LE: return planarLoop<PcmFormat::S32_LE>(planar, channels, frames, out);
        case PcmFormat::FLOAT_LE: return planarLoop<PcmFormat::FLOAT_LE>(planar, channels, frames, out);
    }
}

// count is in samples, not frames: 100 stereo frames are 200.
void fromInterleaved(const float* samples, size_t count, PcmFormat format, uint8_t* out) {
    switch (format) {
        case PcmFormat::S16_LE: return interleavedLoop<PcmFormat::S16_LE>(samples, count, out);
        case PcmFormat::S24_3LE: return interleavedLoop<PcmFormat::S24_3LE>(samples, count, out);
        case PcmFormat::S24_LE: return interleavedLoop<PcmFormat::S24_LE>(samples, count, out);
        case PcmFormat::S32_LE: return interleavedLoop<PcmFormat::S32_LE>(samples, count, out);
        case PcmFormat::FLOAT_LE: return interleavedLoop<PcmFormat::FLOAT_LE>(samples, count, out);
    }
}

}  // namespace quavel::OutputConversion
