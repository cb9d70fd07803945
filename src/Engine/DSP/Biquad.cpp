/*
 * The constructor turns one EQ band into five coefficients, and magnitude() evaluates the
 * resulting transfer function on the unit circle. The coefficients hold for the sample rate they
 * were built with, so the same rate must be passed when asking for the response.
 */
#include "Engine/DSP/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace quavel {

BiquadCoefficients::BiquadCoefficients(const EQBand& band, double fs) {
    double f0 = band.frequency <= 10 ? 10 : band.frequency;
    // At half the sample rate sin(w0) would be 0 and the bandwidth term would vanish, so the limit
    // sits just below: 21609 Hz at 44100.
    f0 = std::min(f0, 0.49 * fs);
    const double w0 = 2 * std::numbers::pi * f0 / fs;
    const double c = std::cos(w0), s = std::sin(w0);
    // Divided by 40, not 20, because a peak's centre gain is A squared: 12 dB gives A of about 2
    // and a gain of about 4.
    const double A = std::pow(10.0, band.gainDB / 40.0);
    const double alpha = s / (2 * std::max(band.q, 0.1));
    const double beta = 2 * std::sqrt(A) * alpha;

    double nb0 = 1, nb1 = 0, nb2 = 0, a0 = 1, na1 = 0, na2 = 0;
    switch (band.type) {
    case EQFilterType::peak:
        nb0 = 1 + alpha * A, nb1 = -2 * c, nb2 = 1 - alpha * A;
        a0 = 1 + alpha / A, na1 = -2 * c, na2 = 1 - alpha / A;
        break;
    case EQFilterType::lowShelf:
        nb0 = A * ((A + 1) - (A - 1) * c + beta);
        nb1 = 2 * A * ((A - 1) - (A + 1) * c);
        nb2 = A * ((A + 1) - (A - 1) * c - beta);
        a0 = (A + 1) + (A - 1) * c + beta;
        na1 = -2 * ((A - 1) + (A + 1) * c);
        na2 = (A + 1) + (A - 1) * c - beta;
        break;
    case EQFilterType::highShelf:
        nb0 = A * ((A + 1) + (A - 1) * c + beta);
        nb1 = -2 * A * ((A - 1) + (A + 1) * c);
        nb2 = A * ((A + 1) + (A - 1) * c - beta);
        a0 = (A + 1) - (A - 1) * c + beta;
        na1 = 2 * ((A - 1) - (A + 1) * c);
        na2 = (A + 1) - (A - 1) * c - beta;
        break;
    case EQFilterType::lowPass:
        nb0 = (1 - c) / 2, nb1 = 1 - c, nb2 = (1 - c) / 2;
        a0 = 1 + alpha, na1 = -2 * c, na2 = 1 - alpha;
        break;
    case EQFilterType::highPass:
        nb0 = (1 + c) / 2, nb1 = -(1 + c), nb2 = (1 + c) / 2;
        a0 = 1 + alpha, na1 = -2 * c, na2 = 1 - alpha;
        break;
    }
    b0 = nb0 / a0, b1 = nb1 / a0, b2 = nb2 / a0, a1 = na1 / a0, a2 = na2 / a0;
}

double BiquadCoefficients::magnitude(double frequency, double sampleRate) const {
    const double w = 2 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    // std::norm is the squared magnitude, hence the square root at the end.
    const double num = std::norm(b0 + b1 * z1 + b2 * z2);
    const double den = std::norm(1.0 + a1 * z1 + a2 * z2);
    return std::sqrt(num / std::max(den, 1e-30));
}

double BiquadCoefficients::magnitudeDB(double frequency, double sampleRate) const {
    return 20 * std::log10(std::max(magnitude(frequency, sampleRate), 1e-12));
}

}  // namespace quavel
