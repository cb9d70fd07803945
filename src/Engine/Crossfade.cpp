/*
 * begin() takes ownership of the next track, each mixNext() reads and blends a stretch of it, and
 * finish() hands it over. mixNext(), incomingTrack() and finish() use incoming_ untested, so
 * active() must hold.
 */
#include "Engine/Crossfade.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace quavel {

Crossfade::Gains Crossfade::gainsAt(int64_t done, int64_t length) {
    // A length of 0 or 1 divides by 1: frame 0 is still all outgoing, frame 1 all incoming.
    const double d = length > 1 ? double(length) : 1.0;
    const double p = std::min(double(done) / d, 1.0);
    const double a = p * std::numbers::pi / 2;
    return {std::cos(a), std::sin(a)};
}

void Crossfade::mix(float* outgoing, const float* incoming, int64_t frames, int64_t got, int channels,
                    int64_t done, int64_t length, double incomingGain) {
    for (int64_t i = 0; i < frames; ++i) {
        const Gains g = gainsAt(done + i, length);
        float* out = outgoing + size_t(i) * size_t(channels);
        const float* in = incoming + size_t(i) * size_t(channels);
        for (int c = 0; c < channels; ++c)
            out[c] = float(double(out[c]) * g.fadeOut + (i < got ? double(in[c]) * incomingGain * g.fadeIn : 0.0));
    }
}

Crossfade::Crossfade(size_t maxSamples) : buffer_(maxSamples, 0.0f) {}

void Crossfade::begin(OpenedTrack incoming, int index, float gain, int64_t length) {
    incoming_ = std::move(incoming);
    index_ = index;
    gain_ = gain;
    length_ = length;
    done_ = 0;
}

Crossfade::Mixed Crossfade::mixNext(float* outgoing, int64_t frames, int channels) {
    frames = std::min<int64_t>(frames, int64_t(buffer_.size()) / std::max(channels, 1));
    int64_t got = 0;
    try {
        got = incoming_->decoder->read(buffer_.data(), frames);
    } catch (...) {
        got = 0;
    }
    mix(outgoing, buffer_.data(), frames, got, channels, done_, length_, gain_);
    // The result points into buffer_, so it holds only until the next mixNext().
    const Mixed mixed{buffer_.data(), got, done_, length_};
    // Advances by frames, not got, so the outgoing track keeps fading after the incoming one runs
    // dry.
    done_ += frames;
    return mixed;
}

OpenedTrack Crossfade::finish() {
    // Moving out leaves the optional engaged; the reset() makes active() false.
    OpenedTrack heard = std::move(*incoming_);
    incoming_.reset();
    return heard;
}

void Crossfade::reset() {
    incoming_.reset();
    decidedFor_ = -1;
}

}  // namespace quavel
