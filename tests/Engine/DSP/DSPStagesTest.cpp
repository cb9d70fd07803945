/*
 * Runs filter and channel stages on small interleaved float buffers and compares the output with
 * closed-form values. Filters are checked twice: the coefficients are asked for their gain at a
 * frequency, and a stage built from the same coefficients is measured through its impulse
 * response, which ties the formula to the sample loop. Stages work in place and filters carry
 * state between calls, so tests copy any input they need later and start a new measurement with a
 * new stage.
 */
#include "Engine/DSP/Biquad.h"
#include "Engine/DSP/DSPStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace quavel {
namespace {

EQBand band(EQFilterType type, double f, double gainDB, double q) {
    EQBand b;
    b.type = type;
    b.frequency = f;
    b.gainDB = gainDB;
    b.q = q;
    return b;
}

double dB(double x) { return 20 * std::log10(x); }

// |H(f)| measured from the stage's impulse response (single DFT bin, in double).
double measuredDB(const std::vector<float>& h, double f, double fs) {
    // z steps through e^(−jwn) with one complex product per sample instead of a fresh sine and
    // cosine. At f = 0 the result is the plain sum of h.
    const double w = 2 * std::numbers::pi * f / fs;
    std::complex<double> sum = 0, rot = std::polar(1.0, -w), z = 1;
    for (size_t n = 0; n < h.size(); ++n) {
        sum += double(h[n]) * z;
        z *= rot;
        // Rounding in each product moves |z| slightly off 1, and over 262144 samples that would
        // build up in the sum. The division restores the length and keeps the phase.
        if ((n & 1023) == 0) z /= std::abs(z);  // keep the phasor on the unit circle
    }
    return dB(std::abs(sum));
}

struct ResponseCase {
    const char* name;
    EQBand band;
    double fs;
};

TEST(BiquadStage, ImpulseResponseMatchesTheTransferFunctionFrom20HzTo20kHz) {
    const ResponseCase cases[] = {
        {"30 Hz low shelf +9 dB at 384 kHz", band(EQFilterType::lowShelf, 30, 9, 0.707), 384000},
        {"1 kHz peak -12 dB q 4 at 44.1 kHz", band(EQFilterType::peak, 1000, -12, 4), 44100},
        {"10 kHz high shelf +6 dB at 96 kHz", band(EQFilterType::highShelf, 10000, 6, 0.707), 96000},
        {"80 Hz high-pass at 48 kHz", band(EQFilterType::highPass, 80, 0, 0.707), 48000},
        {"5 kHz low-pass q 2 at 192 kHz", band(EQFilterType::lowPass, 5000, 0, 2), 192000},
    };
    for (const auto& c : cases) {
        const BiquadCoefficients coeffs(c.band, c.fs);
        // Long enough for the slowest pole (30 Hz at 384 kHz) to die out; stereo,
        // the impulse on the right channel only, so the channels must stay apart.
        const int frames = 1 << 18;
        std::vector<float> buf(size_t(frames) * 2, 0.0f);
        buf[1] = 1.0f;
        BiquadStage stage(coeffs, 2);
        // 64 blocks of 4096 frames. The response rings across block edges, so a stage that lost
        // its state between calls would fail the comparison below.
        for (int f = 0; f < frames; f += 4096) stage.process(buf.data() + size_t(f) * 2, 4096, 2);
        std::vector<float> h(static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n) {
            // The left input is all zeros, so its output must be exactly zero. ASSERT stops at the
            // first leaked sample instead of reporting thousands.
            ASSERT_EQ(buf[size_t(n) * 2], 0.0f) << c.name;
            h[size_t(n)] = buf[size_t(n) * 2 + 1];
        }
        for (int i = 0; i <= 30; ++i) {
            // Ten points a decade: i = 0 gives 20 Hz, i = 10 gives 200 Hz and i = 30 gives 20 kHz,
            // still below the table's lowest Nyquist frequency, 22050 Hz.
            const double f = 20 * std::pow(1000.0, i / 30.0);
            EXPECT_NEAR(measuredDB(h, f, c.fs), coeffs.magnitudeDB(f, c.fs), 0.01) << c.name << " at " << f << " Hz";
        }
    }
}

struct AnchorCase {
    const char* name;
    EQBand band;
    double fs, at, wantDB;
};

TEST(BiquadCoefficients, ShapesHitTheirAnalyticValues) {
    // Values the cookbook shapes take by construction: the peak's gain at its
    // centre, half the shelf gain at the corner, q (in dB) at a pass corner,
    // the shelf's full gain far on its side, unity far on the other.
    const AnchorCase cases[] = {
        {"peak at centre", band(EQFilterType::peak, 1000, 7.5, 1.41), 48000, 1000, 7.5},
        {"peak far away", band(EQFilterType::peak, 1000, 7.5, 1.41), 48000, 20, 0.0},
        {"low shelf at corner", band(EQFilterType::lowShelf, 100, -8, 0.707), 44100, 100, -4},
        {"low shelf deep below", band(EQFilterType::lowShelf, 1000, -8, 0.707), 44100, 10, -8},
        {"low shelf far above", band(EQFilterType::lowShelf, 100, -8, 0.707), 44100, 20000, 0},
        {"high shelf at corner", band(EQFilterType::highShelf, 4000, 6, 0.707), 96000, 4000, 3},
        {"high shelf far below", band(EQFilterType::highShelf, 4000, 6, 0.707), 96000, 20, 0},
        {"low-pass at corner", band(EQFilterType::lowPass, 2000, 30, 2), 48000, 2000, dB(2)},
        {"low-pass at DC", band(EQFilterType::lowPass, 2000, 30, 2), 48000, 0, 0},
        {"high-pass at corner", band(EQFilterType::highPass, 200, 0, 0.5), 48000, 200, dB(0.5)},
        {"high-pass at Nyquist", band(EQFilterType::highPass, 200, 0, 0.5), 48000, 24000, 0},
    };
    // The gain comes from the coefficients alone, no samples run. The tolerance leaves room for
    // the far-away rows, where a shape nears its limit without quite reaching it.
    for (const auto& c : cases)
        EXPECT_NEAR(BiquadCoefficients(c.band, c.fs).magnitudeDB(c.at, c.fs), c.wantDB, 0.02) << c.name;
}

TEST(BiquadCoefficients, FrequencyAndQAreKeptInRange) {
    const auto same = [](const BiquadCoefficients& a, const BiquadCoefficients& b) {
        for (auto [x, y] : {std::pair{a.b0, b.b0}, {a.b1, b.b1}, {a.b2, b.b2}, {a.a1, b.a1}, {a.a2, b.a2}})
            if (std::fabs(x - y) > 1e-12) return false;
        return true;
    };
    // The ceiling is 0.49 × the sample rate: 0.49 × 44100 = 21609, so 30000 Hz must give the
    // filter of 21609 Hz.
    EXPECT_TRUE(same(BiquadCoefficients(band(EQFilterType::peak, 30000, 6, 1), 44100),
                     BiquadCoefficients(band(EQFilterType::peak, 21609, 6, 1), 44100)));
    EXPECT_TRUE(same(BiquadCoefficients(band(EQFilterType::lowShelf, 5, 6, 1), 44100),
                     BiquadCoefficients(band(EQFilterType::lowShelf, 10, 6, 1), 44100)));
    EXPECT_TRUE(same(BiquadCoefficients(band(EQFilterType::peak, 1000, 6, 0.01), 44100),
                     BiquadCoefficients(band(EQFilterType::peak, 1000, 6, 0.1), 44100)));
    // Pass filters ignore the gain.
    EXPECT_TRUE(same(BiquadCoefficients(band(EQFilterType::lowPass, 1000, 20, 1), 44100),
                     BiquadCoefficients(band(EQFilterType::lowPass, 1000, 0, 1), 44100)));
    // A peak at 0 dB is the identity: numerator equals denominator.
    const BiquadCoefficients flat(band(EQFilterType::peak, 1000, 0, 1), 44100);
    // With b0 at 1 and the other two pairs equal, the filter passes its input unchanged.
    EXPECT_DOUBLE_EQ(flat.b0, 1.0);
    EXPECT_DOUBLE_EQ(flat.b1, flat.a1);
    EXPECT_DOUBLE_EQ(flat.b2, flat.a2);
}

// A row holds a factory, so its stage is built when the row runs. in and want are interleaved, and
// their length must be a multiple of channels.
struct ChannelCase {
    const char* name;
    std::function<std::unique_ptr<DSPStage>()> make;
    int channels;
    std::vector<float> in, want;
};

// Compared without tolerance. Balance +0.25 scales the left by 0.75, so 0.5 becomes 0.375 while
// the right stays. Mono puts the mean on both sides: (0.8 − 0.2) / 2 = 0.3.
TEST(SimpleStages, ExactChannelRules) {
    const ChannelCase cases[] = {
        {"balance +0.25", [] { return std::make_unique<BalanceStage>(BalanceStage::fromBalance(0.25)); }, 3,
         {0.5f, -0.5f, 0.7f}, {0.375f, -0.5f, 0.7f}},
        {"balance -1 silences the right", [] { return std::make_unique<BalanceStage>(BalanceStage::fromBalance(-1)); }, 2,
         {0.5f, -0.5f}, {0.5f, 0.0f}},
        {"balance leaves mono alone", [] { return std::make_unique<BalanceStage>(BalanceStage::fromBalance(0.5)); }, 1,
         {0.5f, -0.5f}, {0.5f, -0.5f}},
        {"polarity left only", [] { return std::make_unique<PolarityStage>(-1.0f, 1.0f); }, 2,
         {0.3f, 0.4f, -0.1f, 0.2f}, {-0.3f, 0.4f, 0.1f, 0.2f}},
        {"polarity both, third channel untouched", [] { return std::make_unique<PolarityStage>(-1.0f, -1.0f); }, 3,
         {0.3f, 0.4f, 0.5f}, {-0.3f, -0.4f, 0.5f}},
        {"polarity on mono", [] { return std::make_unique<PolarityStage>(-1.0f, -1.0f); }, 1,
         {0.3f, -0.4f}, {-0.3f, 0.4f}},
        {"mono", [] { return std::make_unique<MonoStage>(); }, 2, {0.8f, -0.2f}, {0.3f, 0.3f}},
        {"mono leaves a mono stream alone", [] { return std::make_unique<MonoStage>(); }, 1, {0.8f, -0.2f}, {0.8f, -0.2f}},
        {"gain on every channel", [] { return std::make_unique<GainStage>(0.5f); }, 3,
         {1.0f, -0.5f, 0.25f}, {0.5f, -0.25f, 0.125f}},
    };
    for (const auto& c : cases) {
        std::vector<float> buf = c.in;
        c.make()->process(buf.data(), int(buf.size()) / c.channels, c.channels);
        EXPECT_EQ(buf, c.want) << c.name;
    }
}

TEST(CrossfeedStage, BlendsTheLowPassedOppositeChannel) {
    CrossfeedStage stage(700, -6, 44100);
    // Both numbers follow from the constructor's arguments: e^(−2π · 700 / 44100) ≈ 0.9051 and
    // 10^(−6/20) ≈ 0.5012.
    EXPECT_NEAR(stage.a, 0.9051, 1e-4);
    EXPECT_NEAR(stage.g, 0.5012, 1e-4);
    // A steady signal on the left only: 0.67 stays left, 0.33 reaches the right.
    std::vector<float> buf(2 * 4096);
    for (size_t i = 0; i < 4096; ++i) buf[2 * i] = 1.0f;
    stage.process(buf.data(), 2048, 2);  // state carries over between calls
    stage.process(buf.data() + 2 * 2048, 2048, 2);
    // After 4096 constant frames the low-pass has settled, so the last frame shows the steady
    // split: 1 / 1.5012 ≈ 0.666 and 0.5012 / 1.5012 ≈ 0.334.
    EXPECT_NEAR(buf[2 * 4095], 1 / (1 + stage.g), 1e-6);
    EXPECT_NEAR(buf[2 * 4095 + 1], stage.g / (1 + stage.g), 1e-6);
    EXPECT_NEAR(buf[0], 1 / (1 + stage.g), 1e-6);  // nothing crosses on the first frame but (1 − a)·g
    EXPECT_NEAR(buf[1], stage.g * (1 - stage.a) / (1 + stage.g), 1e-6);

    // At Nyquist the low-pass barely passes: the right channel stays near silent.
    CrossfeedStage fresh(700, -6, 44100);
    std::vector<float> alt(2 * 4096);
    for (size_t i = 0; i < 4096; ++i) alt[2 * i] = (i % 2) ? -1.0f : 1.0f;
    fresh.process(alt.data(), 4096, 2);
    // A one-pole low-pass leaves (1 − 0.9051) / (1 + 0.9051) ≈ 0.050 of an alternating ±1; times
    // 0.334 that is about 0.017, just under the limit.
    EXPECT_LT(std::fabs(alt[2 * 4095 + 1]), 0.02);
    // A mono stream passes unchanged.
    std::vector<float> mono = {0.5f, -0.25f};
    CrossfeedStage(700, -6, 44100).process(mono.data(), 2, 1);
    EXPECT_EQ(mono, (std::vector<float>{0.5f, -0.25f}));
}

TEST(ChannelBiquadStage, FiltersOnlyItsChannel) {
    const BiquadCoefficients c(band(EQFilterType::peak, 1000, 6, 1), 48000);
    ChannelBiquadStage right(c, 1), missing(c, 2);
    BiquadStage both(c, 2);
    std::vector<float> a(2 * 512), b;
    // The sine runs over the interleaved index, so left and right differ and a filter on the wrong
    // channel would show.
    for (size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.1f * float(i));
    b = a;
    const std::vector<float> original = a;
    right.process(a.data(), 512, 2);
    missing.process(a.data(), 512, 2);  // channel 2 of a stereo stream: nothing happens
    both.process(b.data(), 512, 2);
    // The left must be the untouched input, and the right exactly what the two-channel filter
    // computes from the same coefficients.
    for (size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(a[2 * i], original[2 * i]);
        EXPECT_EQ(a[2 * i + 1], b[2 * i + 1]);
    }
}

}  // namespace
}  // namespace quavel
