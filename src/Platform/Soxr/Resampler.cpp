/*
 * Wraps libsoxr in two ways: a movable owner of one converter for streams fed in pieces, and a
 * function that converts a whole block in one call. Both use the same quality setting and give
 * interleaved floats; only the owner also accepts planar input, chosen when it is created.
 */
#include "Platform/Soxr/Resampler.h"

#include <soxr.h>

#include <utility>

namespace quavel::soxr {

std::optional<Resampler> Resampler::create(double inRate, double outRate, unsigned channels, Input input,
                                           std::string* error) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io =
        soxr_io_spec(input == Input::planar ? SOXR_FLOAT32_S : SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_t handle = soxr_create(inRate, outRate, channels, &err, &io, &quality, nullptr);
    if (!handle || err) {
        if (handle) soxr_delete(handle);
        if (error) *error = err ? err : "soxr_create failed";
        return std::nullopt;
    }
    return Resampler(handle);
}

// The source is left with a null handle, so its destructor frees nothing; process() and clear()
// need an object that still has its handle.
Resampler::Resampler(Resampler&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Resampler& Resampler::operator=(Resampler&& other) noexcept {
    if (this != &other) {
        if (handle_) soxr_delete(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Resampler::~Resampler() {
    if (handle_) soxr_delete(handle_);
}

size_t Resampler::process(const void* in, size_t frames, float* out, size_t capacity) {
    size_t done = 0;
    soxr_process(handle_, in, frames, nullptr, out, capacity, &done);
    return done;
}

void Resampler::clear() { soxr_clear(handle_); }

std::optional<std::vector<float>> resampleOnce(const std::vector<float>& samples, double from, double to,
                                               unsigned channels) {
    if (channels == 0 || from <= 0 || to <= 0) return std::nullopt;
    // Whole frames only: 7 samples in 2 channels give 3 frames, and the last sample is left out.
    const size_t frames = samples.size() / channels;
    // The expected length plus spare room for rounding: 44100 frames from 44100 to 48000 Hz give
    // 48000 + 4096 = 52096 frames. The excess is cut off after the conversion.
    const size_t capacity = size_t(to * double(frames) / from) + 4096;
    std::vector<float> out(capacity * channels);
    size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_error_t error = soxr_oneshot(from, to, channels, samples.data(), frames, nullptr, out.data(),
                                            capacity, &produced, &io, &quality, nullptr);
    if (error || produced == 0) return std::nullopt;
    out.resize(produced * channels);
    return out;
}

}  // namespace quavel::soxr
