#pragma once
// The combined magnitude response of a chain's EQ, as the rack draws it and
// as the engine's biquads produce it: the switched-on bands of the
// switched-on EQ modules, each designed at the given rate, summed in dB. The
// hi-fi tower draws its own curve with the same functions.

#include <vector>

#include "Engine/DSP/Biquad.h"
#include "Records/DSPSettings.h"

namespace quavel::EQResponse {

// Points of a plotted curve: 181, log-spaced from 20 Hz to 20 kHz (60 a decade).
inline constexpr int kCurvePoints = 181;

// The bands that shape the curve, in chain order: enabled bands of enabled eq
// modules. The chain's master switch removes none of them.
std::vector<EQBand> contributingBands(const DSPChain& chain);
// One coefficient set per band at sampleRate.
std::vector<BiquadCoefficients> design(const std::vector<EQBand>& bands, double sampleRate);
// The sum of the filters' gains at frequency Hz, in dB; each filter counts at
// least −240 dB, and no filter at all gives 0.
double gainDB(const std::vector<BiquadCoefficients>& filters, double frequency, double sampleRate);

// The curve's frequencies: f_j = 10^(log10 20 + 3j/180).
const std::vector<double>& curveFrequencies();
// The chain's EQ response at curveFrequencies().
std::vector<double> curveDB(const DSPChain& chain, double sampleRate);

}  // namespace quavel::EQResponse
