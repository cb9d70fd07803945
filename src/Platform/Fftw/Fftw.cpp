/*
 * Holds the process-wide planner lock, the zeroed buffers and one pair of 2048-point plans. The
 * first forward2048() or inverse2048() call makes both plans under the lock. Later calls run those
 * plans on the caller's arrays, which therefore need the same alignment as the arrays planned
 * with.
 */
#include "Platform/Fftw/Fftw.h"

#include <fftw3.h>

#include <cstring>
#include <new>
#include <utility>

namespace quavel::fftw {

std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

Floats::Floats(size_t count) : size_(count) {
    if (count == 0) return;
    data_ = static_cast<float*>(fftwf_malloc(count * sizeof(float)));
    if (!data_) throw std::bad_alloc();
    std::memset(data_, 0, count * sizeof(float));
}

Floats::~Floats() {
    if (data_) fftwf_free(data_);
}

// The source is left null with size 0, so its destructor frees nothing.
Floats::Floats(Floats&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Floats& Floats::operator=(Floats&& other) noexcept {
    if (this != &other) {
        if (data_) fftwf_free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

namespace {

struct Plans2048 {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

const Plans2048& plans2048() {
    // Made once and kept for the life of the process; FFTW_MEASURE is worth it
    // because these two plans run for every block of every convolution.
    static const Plans2048 plans = [] {
        Plans2048 p;
        // FFTW_MEASURE overwrites the arrays while it times, so planning uses scratch buffers,
        // freed on return.
        Floats real(2048);
        Floats spectrum(2 * 1025);
        auto* cplx = reinterpret_cast<fftwf_complex*>(spectrum.data());
        std::lock_guard<std::mutex> guard(plannerLock());
        p.forward = fftwf_plan_dft_r2c_1d(2048, real.data(), cplx, FFTW_MEASURE);
        p.inverse = fftwf_plan_dft_c2r_1d(2048, cplx, real.data(), FFTW_MEASURE);
        return p;
    }();
    return plans;
}

}  // namespace

void forward2048(float* real, float* spectrum) {
    fftwf_execute_dft_r2c(plans2048().forward, real, reinterpret_cast<fftwf_complex*>(spectrum));
}

// FFTW does not scale: forward then inverse gives the input times 2048.
void inverse2048(float* spectrum, float* real) {
    fftwf_execute_dft_c2r(plans2048().inverse, reinterpret_cast<fftwf_complex*>(spectrum), real);
}

}  // namespace quavel::fftw
