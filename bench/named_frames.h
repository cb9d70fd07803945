#pragma once
// Sound whose samples name their own frame (left: the frame's low 16 bits;
// right: 0x4000 plus its high bits), and what a pipe sink's recording holds
// of it, for the benchmarks that listen to the output through a sound server.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"

namespace quavel::bench {

constexpr int kNamedRate = test::PipeSinkRecording::kRate;

struct Frame {
    int16_t left = 0, right = 0;
};
inline size_t framesIn(const std::string& recording) { return recording.size() / test::PipeSinkRecording::kFrameBytes; }
inline Frame frameAt(const std::string& recording, size_t i) {
    Frame f;
    std::memcpy(&f.left, recording.data() + i * 4, 2);
    std::memcpy(&f.right, recording.data() + i * 4 + 2, 2);
    return f;
}
inline bool named(Frame f) { return f.right >= 0x4000 && f.right < 0x4040; }
inline bool namedSample(int16_t left, int16_t right) { return named(Frame{left, right}); }
inline int64_t frameNumber(Frame f) { return int64_t(f.right - 0x4000) << 16 | uint16_t(f.left); }

// Writes a 16-bit stereo WAV at the sink's rate of `frames` frames, frame n
// being `frame(n)` (left, right).
inline std::string stereoWav(const std::string& path, uint32_t frames,
                             const std::function<std::pair<uint16_t, uint16_t>(uint32_t)>& frame) {
    std::string bytes;
    auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF", u32(36 + frames * 4), bytes += "WAVEfmt ", u32(16), u16(1), u16(2), u32(kNamedRate);
    u32(kNamedRate * 4), u16(4), u16(16), bytes += "data", u32(frames * 4);
    for (uint32_t n = 0; n < frames; ++n) {
        const auto [left, right] = frame(n);
        u16(left), u16(right);
    }
    test::writeFile(path, bytes);
    return path;
}

// Writes a 16-bit stereo WAV of `seconds` (at most 95) whose frames name themselves.
inline std::string namedWav(const std::string& path, double seconds) {
    return stereoWav(path, uint32_t(seconds * kNamedRate),
                     [](uint32_t n) { return std::pair{uint16_t(n), uint16_t(0x4000 + (n >> 16))}; });
}

// The frame of the recording heard at `t`, once the recording holds it.
inline std::optional<size_t> heardIndex(const test::PipeSinkRecording& recorder, std::chrono::steady_clock::time_point t) {
    const auto at = recorder.frameAt(t);
    return at && *at >= 0 ? std::optional<size_t>(size_t(*at)) : std::nullopt;
}
// When the recording's frame `index` is heard.
inline std::chrono::steady_clock::time_point heardMoment(const test::PipeSinkRecording& recorder, size_t index) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point now = Steady::now();
    const double nowFrame = recorder.frameAt(now).value_or(0);
    return now + std::chrono::duration_cast<Steady::duration>(
                     std::chrono::duration<double>((double(index) - nowFrame) / kNamedRate));
}

// Polls `done` until it holds or `seconds` passed.
inline bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quavel::bench
