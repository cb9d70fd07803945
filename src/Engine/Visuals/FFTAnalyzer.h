#pragma once
// Turns a block of mono samples into one value in 0 … 1 per band: a
// periodic-Hann-windowed real FFT, power summed per third-octave band, mapped
// from decibels (floorDB … 0) to 0 … 1. A full-scale sine whose energy lies in
// one band reads 0 dB there. Buffers and the FFTW plan are made once; one
// instance per caller, never shared between threads.

#include <vector>

#include "Platform/Fftw/RealFft.h"

namespace quavel {

class FFTAnalyzer {
public:
    explicit FFTAnalyzer(unsigned log2n);
    FFTAnalyzer(const FFTAnalyzer&) = delete;
    FFTAnalyzer& operator=(const FFTAnalyzer&) = delete;

    size_t size() const { return n_; }

    // One value per centre, in the order of `centers`, from the first n
    // samples; all zeros when fewer than n samples are given. sampleRate > 0.
    std::vector<double> thirdOctave(const std::vector<float>& samples, double sampleRate,
                                    const std::vector<double>& centers, double floorDB);

    // Power per bin after the last call, P(k) = |2 · DFT(k)|², bin 0 zeroed.
    const std::vector<double>& power() const { return power_; }

private:
    void spectrum(const float* samples);

    size_t n_;
    std::vector<float> window_;
    fftw::RealFft fft_;  // estimated, not measured: a meter must not stall the window for planning
    std::vector<double> power_;
};

}  // namespace quavel
