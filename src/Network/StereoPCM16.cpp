/*
 * Turns float frames into 16-bit stereo bytes added to the end of the caller's string. convert()
 * makes each frame a pair, sends the pairs through the resampler if there is one, and append()
 * rounds and packs them. The resampler holds frames back between calls, so the pieces of one file
 * go through one object in order, with finish() after the last.
 */
#include "Network/StereoPCM16.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quavel {

StereoPCM16::StereoPCM16(double rate, int channels) : channels_(std::max(channels, 1)) {
    if (rate == kRate) return;
    std::string error;
    // Two channels whatever the source has, as convert() makes the pairs first.
    resampler_ = soxr::Resampler::create(rate, kRate, 2, soxr::Resampler::Input::interleaved, &error);
    if (!resampler_) throw std::runtime_error("soxr_create: " + error);
}

void StereoPCM16::convert(const float* in, int64_t frames, std::string& out) {
    stereo_.resize(size_t(frames) * 2);
    for (int64_t f = 0; f < frames; ++f) {
        const float* frame = in + f * channels_;
        stereo_[size_t(f) * 2] = frame[0];
        stereo_[size_t(f) * 2 + 1] = channels_ > 1 ? frame[1] : frame[0];
    }
    if (!resampler_) return append(stereo_.data(), size_t(frames), out);
    // Room for 44100 / 8000 = 5.5125 frames out per frame in, plus 64: 1000 frames get room for
    // 5576.
    resampled_.resize(size_t(double(frames) * kRate / 8000 + 64) * 2);
    const size_t done = resampler_->process(stereo_.data(), size_t(frames), resampled_.data(), resampled_.size() / 2);
    append(resampled_.data(), done, out);
}

void StereoPCM16::finish(std::string& out) {
    if (!resampler_) return;
    resampled_.resize(8192 * 2);
    for (;;) {
        // Null input tells soxr that the input has ended; it is asked again until nothing comes
        // out.
        const size_t done = resampler_->process(nullptr, 0, resampled_.data(), resampled_.size() / 2);
        if (done == 0) break;
        append(resampled_.data(), done, out);
    }
}

void StereoPCM16::append(const float* stereo, size_t frames, std::string& out) {
    const size_t at = out.size();
    out.resize(at + frames * 4);
    auto* p = reinterpret_cast<uint8_t*>(out.data() + at);
    for (size_t i = 0; i < frames * 2; ++i) {
        // x · 32768 is exact for a sample that came from 16 bits; rounding keeps it so.
        const long v = std::clamp(std::lrint(double(stereo[i]) * 32768.0), -32768L, 32767L);
        // Low byte first on any machine: 1.0 becomes 32768, is clamped to 32767 and is stored as
        // FF 7F.
        p[2 * i] = uint8_t(v & 0xFF);
        p[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
    }
}

}  // namespace quavel
