// Third-octave bands of known sines against a DFT computed here, the bands
// cut near Nyquist, the −60 dB floor and short input.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "Engine/Visuals/BandSmoother.h"
#include "Engine/Visuals/FFTAnalyzer.h"

namespace quavel {
namespace {

constexpr size_t kN = 8192;
constexpr double pi = std::numbers::pi;

std::vector<float> sine(double hz, double rate, double amplitude) {
    std::vector<float> s(kN);
    for (size_t i = 0; i < kN; ++i) s[i] = float(amplitude * std::sin(2 * pi * hz * double(i) / rate));
    return s;
}

// |2 · Σ w(j)x(j)e^(−2πijk/n)|² straight from the definition.
double dftPower(const std::vector<float>& x, size_t k) {
    std::complex<double> sum = 0;
    for (size_t j = 0; j < kN; ++j) {
        const double w = 0.5 * (1 - std::cos(2 * pi * double(j) / kN));
        sum += w * double(x[j]) * std::polar(1.0, -2 * pi * double(j * k % kN) / kN);
    }
    return std::norm(2.0 * sum);
}

size_t loudest(const std::vector<double>& v) { return size_t(std::max_element(v.begin(), v.end()) - v.begin()); }

TEST(FFTAnalyzerTest, SineLandsInItsBandAndMatchesTheDefinition) {
    struct Case {
        double hz, rate;
        size_t band;
    };
    const Case cases[] = {{1000, 44100, 17}, {63, 44100, 5}, {4000, 96000, 23}, {20, 44100, 0}, {16000, 48000, 29}};
    FFTAnalyzer fft(13);
    const auto& centers = BandSmoother::centers();
    for (const Case& c : cases) {
        const auto x = sine(c.hz, c.rate, 1.0);
        const auto bands = fft.thirdOctave(x, c.rate, centers, -60);
        EXPECT_EQ(loudest(bands), c.band) << c.hz;
        EXPECT_NEAR(bands[c.band], 1.0, 0.03) << c.hz;  // full scale reads about 0 dB
        // The bins FFTW produced agree with the definition around the tone.
        const size_t k = size_t(std::lround(c.hz * kN / c.rate));
        for (size_t b = std::max<size_t>(k, 2) - 1; b <= k + 1; ++b)
            EXPECT_NEAR(fft.power()[b], dftPower(x, b), 1e-3 * dftPower(x, k) + 1e-6) << c.hz << " bin " << b;
    }
}

TEST(FFTAnalyzerTest, WideBandSumsItsBinsFromTheDefinition) {
    FFTAnalyzer fft(13);
    const auto x = sine(1000, 44100, 0.25);
    const auto bands = fft.thirdOctave(x, 44100, BandSmoother::centers(), -60);
    double sum = 0;
    for (size_t k = 166; k <= 208; ++k) sum += dftPower(x, k);  // the 1 kHz band at 44.1 kHz
    const double dB = 10 * std::log10(8.0 / (3.0 * kN * kN) * sum);
    EXPECT_NEAR(bands[17], (dB + 60) / 60, 1e-4);
}

TEST(FFTAnalyzerTest, BandsNearNyquistQuietSignalsAndShortBlocksReadZero) {
    FFTAnalyzer fft(13);
    const auto& centers = BandSmoother::centers();
    // At 32 kHz the cut is 15680 Hz: the two top bands read 0 even with energy there.
    auto bands = fft.thirdOctave(sine(15000, 32000, 1.0), 32000, centers, -60);
    EXPECT_EQ(bands[29], 0.0);
    EXPECT_EQ(bands[30], 0.0);
    bands = fft.thirdOctave(sine(1000, 44100, std::pow(10.0, -61 / 20.0)), 44100, centers, -60);
    for (double v : bands) EXPECT_EQ(v, 0.0);
    bands = fft.thirdOctave(std::vector<float>(kN - 1, 0.5f), 44100, centers, -60);
    EXPECT_EQ(bands, std::vector<double>(31, 0.0));
}

}  // namespace
}  // namespace quavel
