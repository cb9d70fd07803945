#pragma once
// Turns one DSP chain into an ordered list of stages for a stream's rate and
// channel count, and runs them in place on interleaved float audio. Built and
// used on the decode thread only; a new chain version, rate or channel count
// means a new processor, with all filter state at zero.

#include "Engine/DSP/DSPStage.h"
#include "Records/DSPSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quavel {

class IRStore;

class DSPProcessor {
public:
    // extraGainDB is folded into the leading gain stage. Impulse responses not
    // yet prepared for this rate are prepared on the store's thread, waited for
    // at most irWaitSeconds; until they are ready their convolution module adds
    // no stage (see awaitingImpulseResponse()).
    DSPProcessor(const DSPChain& chain, double sampleRate, int channels, double extraGainDB = 0,
                 double irWaitSeconds = 0);
    DSPProcessor(const DSPChain& chain, double sampleRate, int channels, double extraGainDB, IRStore& store,
                 double irWaitSeconds = 0);

    // Runs every stage on frames × channels() samples and returns how many
    // samples of the result exceed 1.0 in magnitude (they are not clamped).
    // An empty processor leaves the buffer untouched and returns 0.
    int process(float* buffer, int frames);

    bool isEmpty() const { return stages_.empty(); }
    // Frames by which the output lags the input: the sum of the stages' latencies.
    int latency() const { return latency_; }
    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    const std::vector<std::unique_ptr<DSPStage>>& stages() const { return stages_; }

    // The engine's active-DSP lines: "<kind label> · <summary>" per active module,
    // a module waiting for its impulse response marked as such, then the tower's
    // line when its section is engaged. Fixed when the processor is built.
    const std::vector<std::string>& stageLines() const { return lines_; }

    // A convolution module is waiting for its response to be prepared.
    bool awaitingImpulseResponse() const { return awaiting_; }
    // True once a response this processor waited for has finished preparing:
    // the owner builds a new processor, which picks it up.
    bool shouldRebuild() const;

private:
    void build(const DSPChain& chain, double extraGainDB);
    // Appends the module's convolution stage; true when its response is still being prepared.
    bool addConvolution(const DSPModule& module);

    double sampleRate_;
    int channels_;
    IRStore* store_;  // the shared store is looked up only when a convolution module needs it
    double irWaitSeconds_;
    std::vector<std::unique_ptr<DSPStage>> stages_;
    std::vector<std::string> lines_;
    int latency_ = 0;
    bool awaiting_ = false;
    uint64_t generationAtBuild_ = 0;
};

}  // namespace quavel
