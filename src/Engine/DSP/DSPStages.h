#pragma once
// The stages of the rack's module kinds (gain, EQ band, balance, polarity,
// mono, crossfeed) and the tower's single-channel filter. Filters and crossfeed
// compute and keep their state in double; the rest works in float.

#include "Engine/DSP/Biquad.h"
#include "Engine/DSP/DSPStage.h"

#include <vector>

namespace quavel {

// Multiplies every sample of every channel.
class GainStage final : public DSPStage {
public:
    explicit GainStage(float gain) : gain(gain) {}
    void process(float* buffer, int frames, int channels) override;
    float gain;
};

// One EQ band on every channel, transposed direct form II.
class BiquadStage final : public DSPStage {
public:
    BiquadStage(const BiquadCoefficients& c, int channels) : c(c), z1(size_t(channels), 0.0), z2(size_t(channels), 0.0) {}
    void process(float* buffer, int frames, int channels) override;
    BiquadCoefficients c;
    std::vector<double> z1, z2;  // one entry per channel
};

// One EQ band on a single channel (the tower's per-channel sections).
class ChannelBiquadStage final : public DSPStage {
public:
    ChannelBiquadStage(const BiquadCoefficients& c, int channel) : c(c), channel(channel) {}
    void process(float* buffer, int frames, int channels) override;
    BiquadCoefficients c;
    int channel;
    double z1 = 0, z2 = 0;
};

// Channel factors; needs two channels, further ones are untouched.
class BalanceStage final : public DSPStage {
public:
    BalanceStage(float left, float right) : left(left), right(right) {}
    // The balance law of the rack and the tower: b in −1 … +1, positive attenuates the left.
    static BalanceStage fromBalance(double b);
    void process(float* buffer, int frames, int channels) override;
    float left, right;
};

// Sign of channel 0 and, when present, channel 1 (each +1 or −1).
class PolarityStage final : public DSPStage {
public:
    PolarityStage(float l, float r) : l(l), r(r) {}
    void process(float* buffer, int frames, int channels) override;
    float l, r;
};

// Channels 0 and 1 both become their mean.
class MonoStage final : public DSPStage {
public:
    void process(float* buffer, int frames, int channels) override;
};

// Each side gets the one-pole low-passed opposite side at level g, the sum
// scaled by 1 / (1 + g) so centred low frequencies keep their level.
class CrossfeedStage final : public DSPStage {
public:
    CrossfeedStage(double cornerHz, double levelDB, double sampleRate);
    void process(float* buffer, int frames, int channels) override;
    double a, g;
    double lpL = 0, lpR = 0;
};

}  // namespace quavel
