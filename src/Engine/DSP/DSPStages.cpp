/*
 * Implements the sample loops of the simple stages, each rewriting an interleaved buffer in place
 * with the channel count as stride. The two biquad stages share runBiquad(), which loads the
 * filter state, runs the chunk and stores the state back. That stored state, like the crossfeed's
 * two low-pass values, is what joins consecutive chunks without a break.
 */
#include "Engine/DSP/DSPStages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quavel {

namespace {

// Filter state decaying through long silence would end up in subnormal
// numbers, which are very slow to compute with; below this it is cut to zero.
inline double flushTiny(double v) { return std::fabs(v) < 1e-200 ? 0.0 : v; }

// One channel of an interleaved buffer through one biquad; the state lives in
// locals for the whole run.
void runBiquad(const BiquadCoefficients& c, float* p, int frames, int stride, double& z1, double& z2) {
    double s1 = z1, s2 = z2;
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    for (int i = 0; i < frames; ++i) {
        const double x = p[size_t(i) * stride];
        const double y = b0 * x + s1;
        // s1 must take the old s2 before the next line overwrites it; swapping the two lines would
        // change the filter.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        p[size_t(i) * stride] = float(y);
    }
    z1 = flushTiny(s1), z2 = flushTiny(s2);
}

}  // namespace

void GainStage::process(float* buffer, int frames, int channels) {
    const size_t n = size_t(frames) * size_t(channels);
    for (size_t i = 0; i < n; ++i) buffer[i] *= gain;
}

void BiquadStage::process(float* buffer, int frames, int channels) {
    // State exists only for the channels given at construction; further ones pass unfiltered,
    // though the stride still counts them.
    const int used = std::min(channels, int(z1.size()));
    for (int k = 0; k < used; ++k) runBiquad(c, buffer + k, frames, channels, z1[size_t(k)], z2[size_t(k)]);
}

void ChannelBiquadStage::process(float* buffer, int frames, int channels) {
    if (channel >= channels) return;
    runBiquad(c, buffer + channel, frames, channels, z1, z2);
}

BalanceStage BalanceStage::fromBalance(double b) {
    // b = 0.25 gives left 0.75 and right 1; b = −1 gives left 1 and right 0.
    return BalanceStage(float(b > 0 ? 1 - b : 1), float(b < 0 ? 1 + b : 1));
}

void BalanceStage::process(float* buffer, int frames, int channels) {
    if (channels < 2) return;
    for (int i = 0; i < frames; ++i) {
        float* f = buffer + size_t(i) * channels;
        f[0] *= left;
        f[1] *= right;
    }
}

void PolarityStage::process(float* buffer, int frames, int channels) {
    for (int i = 0; i < frames; ++i) {
        float* f = buffer + size_t(i) * channels;
        f[0] *= l;
        if (channels >= 2) f[1] *= r;
    }
}

void MonoStage::process(float* buffer, int frames, int channels) {
    if (channels < 2) return;
    for (int i = 0; i < frames; ++i) {
        float* f = buffer + size_t(i) * channels;
        const float m = (f[0] + f[1]) * 0.5f;
        f[0] = m;
        f[1] = m;
    }
}

CrossfeedStage::CrossfeedStage(double cornerHz, double levelDB, double sampleRate)
    : a(std::exp(-2 * std::numbers::pi * cornerHz / sampleRate)), g(std::pow(10.0, levelDB / 20.0)) {}

void CrossfeedStage::process(float* buffer, int frames, int channels) {
    if (channels < 2) return;
    double l = lpL, r = lpR;
    for (int i = 0; i < frames; ++i) {
        float* f = buffer + size_t(i) * channels;
        // Both inputs are copied first, since f[0] and f[1] are overwritten below.
        const double xL = f[0], xR = f[1];
        l = a * l + (1 - a) * xL;
        r = a * r + (1 - a) * xR;
        // For equal low-frequency input x, r settles at x and the result is (x + g·x) / (1 + g) =
        // x.
        f[0] = float((xL + g * r) / (1 + g));
        f[1] = float((xR + g * l) / (1 + g));
    }
    lpL = flushTiny(l), lpR = flushTiny(r);
}

}  // namespace quavel
