// The DSD-to-PCM converter against an independent double-precision FIR built
// here from the filter design, plus its taps, DC behaviour and a sine's spectrum.
#include "RealTime/dsd.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Converter = std::unique_ptr<quavel_dsd, decltype(&quavel_dsd_destroy)>;

Converter make(int dsdRate, int pcmRate, bool lsbFirst = false, float gain = 1.0f) {
    return Converter(quavel_dsd_create(dsdRate, pcmRate, lsbFirst ? 1 : 0, gain), &quavel_dsd_destroy);
}

std::vector<float> run(quavel_dsd* c, const std::vector<uint8_t>& bytes, int decimation) {
    std::vector<float> out(bytes.size() * 8 / decimation + 1);
    const int n = quavel_dsd_process(c, bytes.data(), static_cast<int>(bytes.size()), out.data(), 1);
    out.resize(n);
    return out;
}

uint8_t reversed(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
    return r;
}

// Second-order sigma-delta modulator: a sine of the given frequency and
// amplitude as MSB-first DSD bytes.
std::vector<uint8_t> sigmaDeltaSine(int dsdRate, double freq, double amp, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    double i1 = 0, i2 = 0, y = 0;
    for (size_t n = 0; n < bytes * 8; ++n) {
        const double x = amp * std::sin(2 * M_PI * freq * double(n) / dsdRate);
        i1 += x - y;
        i2 += i1 - y;
        const int bit = i2 >= 0 ? 1 : 0;
        y = bit ? 1.0 : -1.0;
        if (bit) out[n / 8] |= uint8_t(0x80 >> (n % 8));
    }
    return out;
}

TEST(DsdConverter, FilterLengthsAndRefusals) {
    struct Case { int dsd, pcm, taps; } cases[] = {
        {2822400, 88200, 408},   {2822400, 176400, 168},  {5644800, 88200, 808},
        {5644800, 176400, 336},  {11289600, 88200, 1608}, {11289600, 176400, 672},
        {22579200, 88200, 3208}, {22579200, 176400, 1344},
        // Refused: non-positive rates, decimation below 8 or not a multiple of 8,
        // the 48 kHz family to 176.4 kHz, and a PCM rate with no transition band.
        {0, 88200, 0}, {2822400, 0, 0}, {-2822400, 88200, 0}, {2822400, 2822400 / 4, 0},
        {2822400, 2822400 / 12, 0}, {3072000, 176400, 0}, {2822400, 44100, 0},
    };
    for (const auto& c : cases) {
        Converter conv = make(c.dsd, c.pcm);
        EXPECT_EQ(quavel_dsd_taps(conv.get()), c.taps) << c.dsd << " -> " << c.pcm;
        EXPECT_EQ(conv != nullptr, c.taps > 0) << c.dsd << " -> " << c.pcm;
    }
    quavel_dsd_reset(nullptr);
    quavel_dsd_destroy(nullptr);
}

TEST(DsdConverter, SilenceGivesZeroAndAllOnesGivesTheGain) {
    struct Case { float gain; uint8_t byte; double expected; } cases[] = {
        {1.0f, 0x69, 0.0}, {1.0f, 0xFF, 1.0}, {1.0f, 0x00, -1.0},
        {float(std::pow(10.0, -6.02 / 20)), 0xFF, 0.5},
    };
    for (const auto& c : cases) {
        Converter conv = make(2822400, 88200, false, c.gain);
        const auto out = run(conv.get(), std::vector<uint8_t>(4096, c.byte), 32);
        ASSERT_EQ(out.size(), 4096u * 8 / 32);
        // Past the filter length the output has settled.
        for (size_t i = 20; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected, 2e-3) << i;
    }
}

TEST(DsdConverter, MatchesADoublePrecisionFir) {
    struct Case { int dsd, pcm; bool lsb; } cases[] = {
        {2822400, 88200, false}, {2822400, 176400, true}, {5644800, 176400, false}};
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        const int D = c.dsd / c.pcm;
        Converter conv = make(c.dsd, c.pcm, c.lsb, 0.8f);
        const int N = quavel_dsd_taps(conv.get());
        // Coefficients from the design: Kaiser (beta 8.96) windowed sinc at pcm/2.
        auto i0 = [](double x) {
            double sum = 1, term = 1;
            for (int j = 1; j < 60; ++j) { term *= (x * x / 4) / (double(j) * j); sum += term; }
            return sum;
        };
        std::vector<double> h(N);
        const double fc = double(c.pcm) / (2.0 * c.dsd), M = (N - 1) / 2.0;
        double sum = 0;
        for (int k = 0; k < N; ++k) {
            const double n = k - M;
            const double ideal = n == 0 ? 2 * fc : std::sin(2 * M_PI * fc * n) / (M_PI * n);
            h[k] = ideal * i0(8.96 * std::sqrt(std::max(0.0, 1 - (n / M) * (n / M)))) / i0(8.96);
            sum += h[k];
        }
        for (double& v : h) v = v / sum * 0.8;

        std::vector<uint8_t> bytes(3000);
        for (auto& b : bytes) b = uint8_t(rng());
        // The bit stream in time order, preceded by the silence the history starts with.
        std::vector<int> bits;
        for (int i = 0; i < N / 8; ++i)
            for (int j = 0; j < 8; ++j) bits.push_back((0x69 >> (c.lsb ? j : 7 - j)) & 1 ? 1 : -1);
        for (uint8_t b : bytes)
            for (int j = 0; j < 8; ++j) bits.push_back((b >> (c.lsb ? j : 7 - j)) & 1 ? 1 : -1);

        // Fed in uneven pieces: the phase must carry across calls.
        std::vector<float> got;
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + (at * 7) % 97);
            std::vector<float> part(n * 8 / D + 1);
            const int made = quavel_dsd_process(conv.get(), bytes.data() + at, int(n), part.data(), 1);
            got.insert(got.end(), part.begin(), part.begin() + made);
            at += n;
        }
        ASSERT_EQ(got.size(), bytes.size() * 8 / D);
        for (size_t i = 0; i < got.size(); ++i) {
            // Output i is made once bit (i+1)*D of the input is in; its window
            // is the last N bits, oldest first.
            const size_t end = N + (i + 1) * D;
            double y = 0;
            for (int k = 0; k < N; ++k) y += h[k] * bits[end - N + k];
            ASSERT_NEAR(got[i], y, 1e-5 * std::max(1.0, std::abs(y))) << c.dsd << "->" << c.pcm << " at " << i;
        }
    }
}

TEST(DsdConverter, BitOrdersAgreeAndResetRestarts) {
    std::mt19937 rng(3);
    std::vector<uint8_t> msb(5000), lsb(5000);
    for (size_t i = 0; i < msb.size(); ++i) lsb[i] = reversed(msb[i] = uint8_t(rng()));
    Converter a = make(5644800, 88200, false), b = make(5644800, 88200, true);
    // The silence the history starts with is read in each converter's own bit
    // order, so the outputs agree once the first window has passed.
    const auto first = run(a.get(), msb, 64);
    const auto other = run(b.get(), lsb, 64);
    const size_t warm = (quavel_dsd_taps(a.get()) / 8 + 7) / 8;
    ASSERT_EQ(first.size(), other.size());
    for (size_t i = warm; i < first.size(); ++i) ASSERT_EQ(first[i], other[i]) << i;
    quavel_dsd_reset(a.get());
    EXPECT_EQ(first, run(a.get(), msb, 64));
}

TEST(DsdConverter, SineKeepsItsFrequencyAndLevel) {
    const int dsd = 2822400, pcm = 88200, n = 8192;
    const double freq = 93.0 * pcm / n;  // on a bin: about 1001 Hz
    const double amp = 0.5;
    Converter conv = make(dsd, pcm);
    auto out = run(conv.get(), sigmaDeltaSine(dsd, freq, amp, size_t(n + 256) * 32 / 8), 32);
    ASSERT_GE(out.size(), size_t(n + 256));
    std::vector<double> in(n);
    double windowSum = 0;
    for (int i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);  // Hann
        in[i] = out[256 + i] * w;
        windowSum += w;
    }
    std::vector<fftw_complex> spec(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), spec.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    int peak = 1;
    std::vector<double> mag(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        mag[k] = std::hypot(spec[k][0], spec[k][1]) * 2 / windowSum;
        if (mag[k] > mag[peak]) peak = k;
    }
    EXPECT_NEAR(peak * double(pcm) / n, freq, double(pcm) / n);
    const double level = std::sqrt(mag[peak - 1] * mag[peak - 1] + mag[peak] * mag[peak] + mag[peak + 1] * mag[peak + 1]) / std::sqrt(1.5);
    EXPECT_NEAR(level, amp, amp * 0.05);
    // Everything away from the tone (inside 20 kHz) is far below it.
    for (int k = 5; k <= 20000 * n / pcm; ++k)
        if (std::abs(k - peak) > 2) {
            EXPECT_LT(mag[k], amp * 1e-3) << k;
        }
}

}  // namespace
