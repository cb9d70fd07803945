/*
 * Windows a block, transforms it and leaves the power per bin in power_, which thirdOctave() then
 * gathers per band and maps to 0 … 1. The buffers are reused, so each analysed block overwrites
 * the previous spectrum.
 */
#include "Engine/Visuals/FFTAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quavel {

FFTAnalyzer::FFTAnalyzer(unsigned log2n)
    : n_(size_t(1) << log2n), window_(n_), fft_(n_), power_(n_ / 2, 0.0) {
    for (size_t i = 0; i < n_; ++i)
        window_[i] = float(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * double(i) / double(n_))));
}

void FFTAnalyzer::spectrum(const float* samples) {
    float* w = fft_.input();
    for (size_t i = 0; i < n_; ++i) w[i] = samples[i] * window_[i];
    fft_.execute();
    // FFTW returns the plain DFT sums; the band scale expects twice those.
    power_[0] = 0;  // DC (and, in packed forms, Nyquist): never shown
    for (size_t k = 1; k < n_ / 2; ++k) {
        const double re = fft_.re(k), im = fft_.im(k);
        power_[k] = 4.0 * (re * re + im * im);
    }
}

std::vector<double> FFTAnalyzer::thirdOctave(const std::vector<float>& samples, double sampleRate,
                                             const std::vector<double>& centers, double floorDB) {
    std::vector<double> out(centers.size(), 0.0);
    if (samples.size() < n_) return out;
    spectrum(samples.data());
    const double bw = sampleRate / double(n_);
    const long half = long(n_ / 2);
    // For a full-scale sine centred on a bin, the Hann window leaves a DFT magnitude of n/4 there
    // and n/8 on each side. Four times their squares sum to 3n²/8, which this scales to 1, or 0
    // dB.
    const double scale = 8.0 / (3.0 * double(n_) * double(n_));
    const double edge = std::pow(2.0, 1.0 / 6.0);
    const auto& P = power_;
    auto three = [&](long j) { return P[size_t(j - 1)] + P[size_t(j)] + P[size_t(j + 1)]; };
    for (size_t b = 0; b < centers.size(); ++b) {
        const double fc = centers[b];
        if (fc >= 0.98 * sampleRate / 2) continue;  // too close to Nyquist
        const long lo = long(std::ceil(fc / edge / bw));
        const long hi = long(std::floor(fc * edge / bw));
        double sum = 0;
        // At 48 kHz and n = 4096 a bin is 11.72 Hz wide: the 1 kHz band sums bins 77 to 95, while
        // at 20 Hz lo is 2 and hi is 1, so no bin lies inside.
        if (hi - lo >= 1) {
            for (long k = std::max(lo, 1L); k <= std::min(hi, half - 1); ++k) sum += P[size_t(k)];
        } else {
            // At most one whole bin: interpolate a three-bin sum to the centre.
            const double x = fc / bw;
            // three(k + 1) reads up to bin k + 2, so half - 3 keeps it within power_.
            const long k = std::max(1L, std::min(half - 3, long(x)));
            sum = three(k) + (x - double(k)) * (three(k + 1) - three(k));
        }
        const double dB = 10.0 * std::log10(std::max(scale * sum, 1e-12));
        out[b] = std::clamp((dB - floorDB) / -floorDB, 0.0, 1.0);
    }
    return out;
}

}  // namespace quavel
