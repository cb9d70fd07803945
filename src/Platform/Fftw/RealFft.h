#pragma once
// A forward real FFT of n points over FFTW, with its own aligned input and
// output: fill input(), execute(), read the n/2 + 1 bins. The plan is
// estimated, not measured, so making one never stalls its caller. One
// instance per caller; execute() needs no lock, so it may run on any one
// thread at a time.

#include <cstddef>
#include <memory>

#include "Platform/Fftw/FftwError.h"

struct fftwf_plan_s;

namespace quavel::fftw {

class RealFft {
public:
    // Throws FftwError when FFTW cannot plan the size.
    explicit RealFft(size_t n);
    ~RealFft();
    RealFft(RealFft&&) noexcept;
    RealFft& operator=(RealFft&&) noexcept;
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    size_t size() const { return n_; }
    float* input() { return input_.get(); }
    void execute();
    // Bin k's real and imaginary parts (the plain DFT sums), k in 0 … n/2.
    float re(size_t k) const { return output_.get()[2 * k]; }
    float im(size_t k) const { return output_.get()[2 * k + 1]; }

private:
    struct FreeBuffer {
        void operator()(float* p) const;
    };
    struct DestroyPlan {
        void operator()(fftwf_plan_s* plan) const;
    };
    size_t n_ = 0;
    std::unique_ptr<float, FreeBuffer> input_;
    std::unique_ptr<float, FreeBuffer> output_;  // interleaved complex
    std::unique_ptr<fftwf_plan_s, DestroyPlan> plan_;
};

}  // namespace quavel::fftw
