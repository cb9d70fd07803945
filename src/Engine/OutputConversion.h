#pragma once
// Exact conversion of float samples into the device's sample format: a float
// that holds an n-bit integer sample (value / 2^(n-1)) comes out as that same
// integer, so 16- and 24-bit sources reach the device unchanged. Values out of
// range are clamped; NaN becomes 0; FLOAT_LE is copied bit for bit.

#include <cstddef>
#include <cstdint>

#include "Platform/Alsa/AlsaPcm.h"

namespace quavel::OutputConversion {

// `channels` planar buffers of `frames` samples each, into interleaved frames.
void fromPlanar(const float* const* planar, unsigned channels, size_t frames, PcmFormat format, uint8_t* out);
// Interleaved float samples, into the same order.
void fromInterleaved(const float* samples, size_t count, PcmFormat format, uint8_t* out);
// `channels` planar buffers of 32-bit integer samples (full scale 2^31), into
// interleaved frames: narrower formats keep the top bits, rounded to nearest
// (ties to even, as the float conversion rounds) and clamped, so a sample
// whose low bits are zero passes unchanged. The buffers are read as raw words.
void fromPlanarInt(const void* const* planar, unsigned channels, size_t frames, PcmFormat format, uint8_t* out);

}  // namespace quavel::OutputConversion
