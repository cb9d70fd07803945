// The EQ curve's response against the engine: the same chain run by the
// processor on an impulse and measured with an FFT, and the edge cases of
// which bands count.

#include "Engine/DSP/DSPProcessor.h"
#include "Engine/DSP/EQResponse.h"
#include "Platform/Fftw/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace quavel {
namespace {

EQBand band(EQFilterType type, double frequency, double gainDB, double q, bool enabled = true) {
    EQBand b;
    b.type = type;
    b.frequency = frequency;
    b.gainDB = gainDB;
    b.q = q;
    b.enabled = enabled;
    return b;
}

DSPModule eq(std::vector<EQBand> bands, bool enabled = true) {
    DSPModule m = DSPModule::make(DSPKind::eq);
    m.bands = std::move(bands);
    m.enabled = enabled;
    return m;
}

DSPChain chainOf(std::vector<DSPModule> modules) {
    DSPChain c;
    c.modules = std::move(modules);
    return c;
}

// |H| in dB of the processor's response to a unit impulse, at each FFT bin.
std::vector<double> measured(const DSPChain& chain, double rate, size_t n) {
    DSPProcessor processor(chain, rate, 1);
    fftw::RealFft fft(n);
    float* time = fft.input();
    time[0] = 1;
    for (size_t at = 0; at < n; at += 4096) processor.process(time + at, int(std::min<size_t>(4096, n - at)));
    fft.execute();
    std::vector<double> db(n / 2 + 1);
    for (size_t k = 0; k < db.size(); ++k) db[k] = 20 * std::log10(std::abs(std::complex<double>(fft.re(k), fft.im(k))));
    return db;
}

TEST(EQResponse, CurveEqualsTheEngineMeasuredFromAnImpulse) {
    // Two modules, a switched-off band and a switched-off module, at two rates.
    const DSPChain chain = chainOf({
        eq({band(EQFilterType::lowShelf, 80, 4, 0.7), band(EQFilterType::peak, 250, -6, 1.4),
            band(EQFilterType::peak, 1000, 9, 4, false), band(EQFilterType::highPass, 25, 0, 0.707)}),
        eq({band(EQFilterType::peak, 3150, 5.5, 2.5), band(EQFilterType::highShelf, 9000, -4, 0.9),
            band(EQFilterType::lowPass, 18000, 0, 0.8)}),
        eq({band(EQFilterType::peak, 500, 12, 1)}, false),
    });
    for (double rate : {44100.0, 96000.0}) {
        const size_t n = size_t(1) << 20;
        const std::vector<double> engine = measured(chain, rate, n);
        const std::vector<double> curve = EQResponse::curveDB(chain, rate);
        const std::vector<double>& f = EQResponse::curveFrequencies();
        ASSERT_EQ(curve.size(), 181u);
        for (size_t j = 0; j < curve.size(); ++j) {
            const size_t bin = size_t(std::lround(f[j] * double(n) / rate));
            EXPECT_NEAR(curve[j], engine[bin], 0.05) << f[j] << " Hz at " << rate;
        }
    }
}

TEST(EQResponse, FrequenciesRunFrom20HzTo20kHzSixtyADecade) {
    const auto& f = EQResponse::curveFrequencies();
    EXPECT_NEAR(f.front(), 20, 1e-9);
    EXPECT_NEAR(f[60], 200, 1e-9);
    EXPECT_NEAR(f.back(), 20000, 1e-6);
}

TEST(EQResponse, WhichBandsCount) {
    const auto at2k = [](const DSPChain& c) { return EQResponse::curveDB(c, 48000)[120]; };  // f[120] = 2 kHz
    const EQBand boost = band(EQFilterType::peak, 2000, 6, 1);
    struct Case {
        const char* name;
        DSPChain chain;
        double expected;
    };
    DSPChain off = chainOf({eq({boost})});
    off.enabled = false;
    DSPModule preamp = DSPModule::make(DSPKind::preamp);
    preamp.gainDB = 10;
    const Case cases[] = {
        {"no eq module", chainOf({preamp}), 0},
        {"module off, band on", chainOf({eq({boost}, false)}), 0},
        {"band off", chainOf({eq({band(EQFilterType::peak, 2000, 6, 1, false)})}), 0},
        {"one band", chainOf({eq({boost})}), 6},
        {"two modules add in dB", chainOf({eq({boost}), eq({boost})}), 12},
        {"master switch off keeps the bands", off, 6},
        {"preamp gain is not drawn", chainOf({preamp, eq({boost})}), 6},
    };
    for (const Case& c : cases) EXPECT_NEAR(at2k(c.chain), c.expected, 1e-9) << c.name;
}

TEST(EQResponse, ShapesAtTheirCorners) {
    const double rate = 96000;
    auto gain = [&](const EQBand& b, double f) { return EQResponse::gainDB(EQResponse::design({b}, rate), f, rate); };
    EXPECT_NEAR(gain(band(EQFilterType::lowPass, 1000, 0, 0.7071067811865476), 1000), -3.0103, 1e-3);
    EXPECT_NEAR(gain(band(EQFilterType::lowShelf, 100, 6, 0.707), 20), 6, 0.2);
    EXPECT_NEAR(gain(band(EQFilterType::highShelf, 2000, -6, 0.707), 20000), -6, 0.2);
    // Above 0.49 × the rate a band is drawn where the design holds it.
    EXPECT_NEAR(gain(band(EQFilterType::peak, 60000, 6, 1), 0.49 * rate), 6.0, 1e-9);
}

TEST(EQResponse, ADeepNotchBottomsOutAtMinus240dBPerFilter) {
    const double rate = 48000;
    // A band right at its zero: the numerator vanishes there.
    EQBand notch = band(EQFilterType::lowPass, 1000, 0, 0.707);
    const auto filters = EQResponse::design({notch, notch}, rate);
    const double g = EQResponse::gainDB(filters, 24000, rate);
    EXPECT_DOUBLE_EQ(g, -480.0);  // two filters at −240 dB each, never −∞
    EXPECT_DOUBLE_EQ(EQResponse::gainDB({}, 1000, rate), 0.0);
}

}  // namespace
}  // namespace quavel
