#pragma once
// FFTW3 helpers shared by the DSP code: the planner lock, aligned buffers and
// the process-wide 2048-point plans of the convolution.

#include <fftw3.h>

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
// process. Arrays passed to them must come from fftwf_malloc (Floats) and the
// transforms are out of place: real[2048] <-> complex[1025].
struct Plans2048 {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};
const Plans2048& plans2048();

}  // namespace quavel::fftw
