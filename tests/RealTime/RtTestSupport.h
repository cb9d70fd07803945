#pragma once
// Small helpers shared by the real-time module's tests: owners for rings and
// blocks, and a render call into per-channel vectors.

#include <cstdint>
#include <memory>
#include <vector>

#include "RealTime/RtOwners.h"
#include "RealTime/quavel_rt.h"

namespace quavel::test {

using RingPtr = RingBuffer;
using RtPtr = RtState;

// The output of one render call: one vector per device channel, plus the flags.
struct Rendered {
    std::vector<std::vector<float>> channels;
    uint32_t flags = 0;
};

// Calls quavel_render for `frames` frames into `buffers` channels, each buffer
// sized `bufferFrames` (default: frames) and pre-filled with a marker value so
// untouched samples are visible.
inline Rendered render(quavel_rt* rt, uint32_t frames, uint32_t buffers, uint32_t bufferFrames = 0,
                       float marker = 99.0f) {
    if (bufferFrames == 0) bufferFrames = frames;
    Rendered out;
    out.channels.assign(buffers, std::vector<float>(bufferFrames, marker));
    std::vector<quavel_buffer> list(buffers);
    for (uint32_t i = 0; i < buffers; ++i)
        list[i] = {out.channels[i].data(), static_cast<uint32_t>(bufferFrames * sizeof(float))};
    quavel_buffer_list bl{buffers, list.data()};
    quavel_render(rt, &out.flags, nullptr, 0, frames, &bl);
    return out;
}

// Interleaved frames whose sample for frame f, channel c is f + c/10 (distinct everywhere).
inline std::vector<float> rampFrames(uint32_t frames, uint32_t channels, uint32_t start = 0) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) v[static_cast<size_t>(f) * channels + c] = float(start + f) + c / 10.0f;
    return v;
}

}  // namespace quavel::test
