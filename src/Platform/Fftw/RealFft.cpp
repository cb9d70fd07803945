/*
 * Allocates both buffers, then plans on them, so that execute() runs on the same memory each time.
 * The plan is made and destroyed under plannerLock().
 */
#include "Platform/Fftw/RealFft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Fftw/Fftw.h"

namespace quavel::fftw {

void RealFft::FreeBuffer::operator()(float* p) const { fftwf_free(p); }

void RealFft::DestroyPlan::operator()(fftwf_plan_s* plan) const {
    std::lock_guard lock(plannerLock());
    fftwf_destroy_plan(plan);
}

RealFft::RealFft(size_t n) : n_(n) {
    input_.reset(fftwf_alloc_real(n));
    output_.reset(reinterpret_cast<float*>(fftwf_alloc_complex(n / 2 + 1)));
    if (!input_ || !output_) throw FftwError("fftwf_alloc_real", std::to_string(n) + " points");
    // FFTW_ESTIMATE leaves the arrays alone while planning, so these zeros survive it.
    std::memset(input_.get(), 0, n * sizeof(float));
    std::lock_guard lock(plannerLock());
    // plan_ is still empty, so reset() runs no DestroyPlan, which would lock the same mutex again.
    plan_.reset(fftwf_plan_dft_r2c_1d(int(n), input_.get(), reinterpret_cast<fftwf_complex*>(output_.get()),
                                      FFTW_ESTIMATE));
    if (!plan_) throw FftwError("fftwf_plan_dft_r2c_1d", "no plan for " + std::to_string(n) + " points");
}

RealFft::~RealFft() = default;
RealFft::RealFft(RealFft&&) noexcept = default;
RealFft& RealFft::operator=(RealFft&&) noexcept = default;

void RealFft::execute() { fftwf_execute(plan_.get()); }

}  // namespace quavel::fftw
