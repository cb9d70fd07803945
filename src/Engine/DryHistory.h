#pragma once
// What the decode thread sent into the ring before ReplayGain, the crossfade
// and the DSP chain: the decoded frames of each chunk (and, during a
// crossfade, those of the incoming track), with the ReplayGain values and the
// place in the fade they were mixed with. A change of tone renders the part of
// the ring not yet heard again from it, frame for frame, and warms the new
// chain up on the frames before. It holds the ring's worth of frames and
// `lead` frames more.
//
// Decode thread only. Memory is taken when the history is first sized for a
// stream shape and for the second lane at the first crossfade; recording and
// rendering allocate nothing.

#include <cstdint>
#include <vector>

#include "Engine/Crossfade.h"
#include "Engine/ReplayGain.h"

namespace quavel {

class DryHistory final {
public:
    // One chunk as the decode thread wrote it from ring frame `at`.
    struct Chunk {
        const float* frames = nullptr;  // the decoder's frames, before any gain
        int64_t count = 0;
        ReplayGainTags gains;
        // The frames are the decoder's integer samples (full scale 2^31), kept
        // exactly: 32-bit ones are not exact as floats. `frames` is not read.
        bool integers = false;
        const int32_t* integerFrames = nullptr;
    };
    // A stretch of frames rendered again.
    struct Piece {
        int64_t frames = 0;     // 0: nothing kept there
        bool integers = false;  // integer samples no gain or fade touched
    };

    // Holds `frames` frames of `channels` channels from now on; empties it when
    // the shape changes. Allocates only then.
    void reserve(int64_t frames, int channels);
    // Empties it; the next chunk recorded is ring frame `at`.
    void clear(int64_t at = 0);
    // Records `chunk` at the end; chunks follow each other without a gap.
    void record(const Chunk& chunk);
    // The last chunk recorded had the incoming track of a crossfade mixed in
    // (after its own gain) as `fade` tells, with `incomingGains`.
    void addFade(const Crossfade::Mixed& fade, const ReplayGainTags& incomingGains);

    // The first frame still kept, and the frame after the last.
    int64_t begin() const { return begin_; }
    int64_t end() const { return end_; }

    // Renders frames from `from` on into `out` (interleaved) with the gains
    // of `settings`: at most `until - from`, and never across the end of a
    // chunk. Exactly the frames the decode thread made when the settings are
    // those it played with. A piece of integer samples is also written, as
    // the decoder gave it, to `integersOut` when given (room as for `out`).
    Piece render(int64_t from, int64_t until, float* out, const CoreConfig& settings,
                 int32_t* integersOut = nullptr) const;

private:
    struct Record {
        int64_t start = 0;
        int64_t count = 0;
        ReplayGainTags gains;
        bool integers = false;
        bool fading = false;
        int64_t got = 0, done = 0, length = 0;
        ReplayGainTags incomingGains;
    };
    // Copies the frames' bytes: floats, or integer samples kept bit for bit.
    void store(std::vector<float>& lane, int64_t at, const void* frames, int64_t count);
    void dropBefore(int64_t frame);

    int channels_ = 0;
    int64_t capacity_ = 0;  // frames
    std::vector<float> main_, incoming_;
    std::vector<Record> records_;  // a circle, oldest at first_
    size_t first_ = 0, used_ = 0;
    int64_t begin_ = 0, end_ = 0;
};

}  // namespace quavel
