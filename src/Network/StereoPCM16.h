#pragma once
// Float frames of any rate and channel count made into what AirPlay
// carries: interleaved signed 16-bit little-endian stereo at 44.1 kHz. Mono
// is sent on both sides, more channels give their first two; another rate is
// converted by libsoxr at very high quality. Samples that came from 16 bits
// at 44.1 kHz come out exactly as they went in. One thread at a time.

#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "Platform/Soxr/Resampler.h"

namespace quavel {

class StereoPCM16 {
public:
    static constexpr int kRate = 44100;

    // Throws std::runtime_error when the rate converter cannot be made.
    StereoPCM16(double rate, int channels);

    // Appends the converted form of `frames` interleaved frames to `out`.
    void convert(const float* in, int64_t frames, std::string& out);
    // Appends what the rate converter still holds, at the end of the file.
    void finish(std::string& out);

private:
    void append(const float* stereo, size_t frames, std::string& out);

    const int channels_;
    std::optional<soxr::Resampler> resampler_;
    std::vector<float> stereo_, resampled_;
};

}  // namespace quavel
