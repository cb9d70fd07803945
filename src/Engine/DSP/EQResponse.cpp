/*
 * Computes an EQ curve by collecting the bands, designing one filter per band and summing the
 * filters' dB gains at fixed frequencies. The rate used for the design must also be the one used
 * for evaluation, as curveDB() does.
 */
#include "Engine/DSP/EQResponse.h"

#include <cmath>

namespace quavel::EQResponse {

std::vector<EQBand> contributingBands(const DSPChain& chain) {
    std::vector<EQBand> out;
    for (const DSPModule& m : chain.modules) {
        if (!m.enabled || m.kind != DSPKind::eq) continue;
        for (const EQBand& b : m.bands)
            if (b.enabled) out.push_back(b);
    }
    return out;
}

std::vector<BiquadCoefficients> design(const std::vector<EQBand>& bands, double sampleRate) {
    std::vector<BiquadCoefficients> out;
    out.reserve(bands.size());
    for (const EQBand& b : bands) out.emplace_back(b, sampleRate);
    return out;
}

double gainDB(const std::vector<BiquadCoefficients>& filters, double frequency, double sampleRate) {
    double sum = 0;
    // Filters in series multiply their magnitudes, so their dB values add: +6 and −2 give +4.
    for (const BiquadCoefficients& c : filters) sum += c.magnitudeDB(frequency, sampleRate);
    return sum;
}

const std::vector<double>& curveFrequencies() {
    static const std::vector<double> frequencies = [] {
        std::vector<double> f(kCurvePoints);
        // j = 0 gives 20 Hz, j = 60 gives 200 Hz and j = 180 gives 20 kHz.
        for (int j = 0; j < kCurvePoints; ++j) f[size_t(j)] = std::pow(10.0, std::log10(20.0) + 3.0 * j / 180.0);
        return f;
    }();
    return frequencies;
}

std::vector<double> curveDB(const DSPChain& chain, double sampleRate) {
    const auto filters = design(contributingBands(chain), sampleRate);
    std::vector<double> out;
    out.reserve(kCurvePoints);
    for (double f : curveFrequencies()) out.push_back(gainDB(filters, f, sampleRate));
    return out;
}

}  // namespace quavel::EQResponse
