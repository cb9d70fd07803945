#pragma once
// One processing step of the DSP chain.

namespace quavel {

class DSPStage {
public:
    virtual ~DSPStage() = default;
    // Rewrites frames × channels interleaved samples in place. Filter state is
    // kept between calls, so consecutive chunks are one continuous signal.
    // Decode thread only; never allocates.
    virtual void process(float* buffer, int frames, int channels) = 0;
    // Frames by which the output lags the input (every channel alike).
    virtual int latency() const { return 0; }
};

}  // namespace quavel
