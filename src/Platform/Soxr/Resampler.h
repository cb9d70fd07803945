#pragma once
// libsoxr at very high quality over float samples, always giving interleaved
// frames: the owner of one converter, and a one-shot conversion. Not
// thread-safe; process() allocates nothing (the real-time output uses it).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct soxr;

namespace quavel::soxr {

class Resampler {
public:
    enum class Input { interleaved, planar };

    // Nothing (and the library's message in *error) when libsoxr refuses.
    static std::optional<Resampler> create(double inRate, double outRate, unsigned channels, Input input,
                                           std::string* error = nullptr);

    Resampler(Resampler&& other) noexcept;
    Resampler& operator=(Resampler&& other) noexcept;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    // Converts `frames` input frames (interleaved floats, or one float array
    // per channel) into at most `capacity` frames at `out`; frames written.
    // A null input with 0 frames drains what the converter still holds.
    size_t process(const void* in, size_t frames, float* out, size_t capacity);
    // Forgets what the converter holds (after a stop).
    void clear();

private:
    explicit Resampler(::soxr* handle) : handle_(handle) {}
    ::soxr* handle_ = nullptr;
};

// One mono or interleaved block converted whole; nothing when libsoxr fails
// or produces nothing.
std::optional<std::vector<float>> resampleOnce(const std::vector<float>& samples, double from, double to,
                                               unsigned channels = 1);

}  // namespace quavel::soxr
