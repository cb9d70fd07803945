#pragma once
// FFTW3 helpers shared by the DSP code: the planner lock, aligned buffers and
// the process-wide 2048-point transforms of the convolution.

#include <cstddef>
#include <mutex>

namespace quavel::fftw {

// FFTW's planner is not thread-safe: every plan creation and destruction in
// the program holds this lock. Executing a plan needs no lock.
std::mutex& plannerLock();

// A zeroed float array from fftwf_malloc (SIMD-aligned, as the plans expect).
class Floats {
public:
    Floats() = default;
    explicit Floats(size_t count);
    ~Floats();
    Floats(Floats&& other) noexcept;
    Floats& operator=(Floats&& other) noexcept;
    Floats(const Floats&) = delete;
    Floats& operator=(const Floats&) = delete;

    float* data() { return data_; }
    const float* data() const { return data_; }
    size_t size() const { return size_; }
    float& operator[](size_t i) { return data_[i]; }
    float operator[](size_t i) const { return data_[i]; }

private:
    float* data_ = nullptr;
    size_t size_ = 0;
};

// Forward and inverse real 2048-point transforms, planned once for the whole
// process (the first call plans them). Arrays passed to them must come from
// Floats and the transforms are out of place: real[2048] <-> complex[1025],
// the complex values as interleaved real and imaginary parts. The inverse
// overwrites its input. Neither takes a lock nor allocates once planned.
void forward2048(float* real, float* spectrum);
void inverse2048(float* spectrum, float* real);

}  // namespace quavel::fftw
