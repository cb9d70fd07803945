#pragma once
// The equal-power crossfade from the track being heard into the next one: the
// outgoing frames are scaled by cos(a) and the incoming ones by sin(a), a going
// from 0 to π/2 over the fade, so the summed power stays level. The incoming
// track is read here into a buffer allocated once, so a fade adds no
// allocation to the decode loop. Decode thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/OpenedTrack.h"

namespace quavel {

class Crossfade final {
public:
    struct Gains {
        double fadeOut = 1;
        double fadeIn = 0;
    };
    // Frame `done` of a fade `length` frames long; from `length` on, the incoming track alone.
    static Gains gainsAt(int64_t done, int64_t length);
    // Mixes `frames` interleaved frames of `incoming`, scaled by `incomingGain`, into
    // `outgoing` in place, from frame `done` of the fade on; incoming frames from
    // `got` on are silence (the incoming track ended or failed).
    static void mix(float* outgoing, const float* incoming, int64_t frames, int64_t got, int channels,
                    int64_t done, int64_t length, double incomingGain);

    // Room for `maxSamples` interleaved samples of the incoming track per mix.
    explicit Crossfade(size_t maxSamples);

    // One decision per track, whether it fades or not.
    bool decidedFor(int index) const { return decidedFor_ == index; }
    void decide(int index) { decidedFor_ = index; }

    bool active() const { return incoming_.has_value(); }
    // Starts fading into `incoming` (queue entry `index`, ReplayGain factor
    // `gain`) over the `length` frames the current track has left.
    void begin(OpenedTrack incoming, int index, float gain, int64_t length);
    // One mix: the incoming frames as read (the rest of the `frames` mixed is
    // silence from `got` on) and where in the fade it fell, all that mix()
    // needs to make it again.
    struct Mixed {
        const float* incoming = nullptr;
        int64_t got = 0;
        int64_t done = 0;
        int64_t length = 0;
    };
    // Reads the incoming track's next frames (at most the buffer's room) and
    // mixes them into `outgoing`. A failing incoming read counts as silence:
    // the incoming track's failures are not reported.
    Mixed mixNext(float* outgoing, int64_t frames, int channels);
    int incomingIndex() const { return index_; }
    float incomingGain() const { return gain_; }
    // The incoming track's ReplayGain changed with the settings.
    void setIncomingGain(float gain) { gain_ = gain; }
    const Track& incomingTrack() const { return incoming_->track; }
    // The outgoing track ended: the incoming one is the one heard from now on.
    OpenedTrack finish();
    // Drops the incoming track; the decision for the current track stands.
    void cancel() { incoming_.reset(); }
    // Drops the incoming track and the decision (a new track is heard).
    void reset();

private:
    std::optional<OpenedTrack> incoming_;
    int index_ = -1;
    float gain_ = 1.0f;
    int64_t length_ = 0;
    int64_t done_ = 0;
    int decidedFor_ = -1;
    std::vector<float> buffer_;
};

}  // namespace quavel
