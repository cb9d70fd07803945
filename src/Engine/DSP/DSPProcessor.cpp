/*
 * Turns a chain into a flat list of stages once, at construction, and afterwards only runs that
 * list over each buffer. build() walks the active modules in order, adds up all gain in dB on the
 * side, then the tower's stages follow and the summed gain goes to the front as one stage. A
 * convolution whose response isn't ready adds no stage but sets awaiting_, and shouldRebuild()
 * then compares the store's generation with the one noted before the request.
 */
#include "Engine/DSP/DSPProcessor.h"

#include "Engine/DSP/ConvolutionStage.h"
#include "Engine/DSP/DSPStages.h"
#include "Engine/DSP/IRStore.h"
#include "Engine/DSP/TowerToneSection.h"
#include "Records/Loc.h"

#include <algorithm>
#include <cmath>

namespace quavel {

namespace {

// Above this many partitions per lane the second lane runs on a thread of its
// own, so long responses at high rates keep up with real time.
constexpr int kParallelPartitions = 256;

}  // namespace

DSPProcessor::DSPProcessor(const DSPChain& chain, double sampleRate, int channels, double extraGainDB,
                           double irWaitSeconds)
    : sampleRate_(sampleRate), channels_(channels), store_(nullptr), irWaitSeconds_(irWaitSeconds) {
    build(chain, extraGainDB);
}

DSPProcessor::DSPProcessor(const DSPChain& chain, double sampleRate, int channels, double extraGainDB, IRStore& store,
                           double irWaitSeconds)
    : sampleRate_(sampleRate), channels_(channels), store_(&store), irWaitSeconds_(irWaitSeconds) {
    // Read before build() makes its requests, so a preparation that ends in between already counts
    // as a change.
    generationAtBuild_ = store.generation();
    build(chain, extraGainDB);
}

void DSPProcessor::build(const DSPChain& chain, double extraGainDB) {
    double gainDB = extraGainDB;
    const auto active = chain.activeModules();
    for (const DSPModule& m : active) {
        std::string line = label(m.kind) + " · " + m.summary();
        switch (m.kind) {
        case DSPKind::preamp:
            gainDB += m.gainDB;
            // With extra gain +1 dB, a preamp at −2 dB and a maximum boost of 6 dB, the sum
            // becomes −7 dB.
            if (m.autoHeadroom) gainDB -= chain.maxEQBoostDB();
            break;
        case DSPKind::eq:
            for (const EQBand& band : m.bands)
                if (band.isEffective())
                    stages_.push_back(std::make_unique<BiquadStage>(BiquadCoefficients(band, sampleRate_), channels_));
            break;
        case DSPKind::balance:
            stages_.push_back(std::make_unique<BalanceStage>(BalanceStage::fromBalance(m.balance)));
            break;
        case DSPKind::crossfeed:
            stages_.push_back(std::make_unique<CrossfeedStage>(m.crossfeedHz, m.crossfeedDB, sampleRate_));
            break;
        case DSPKind::polarity:
            stages_.push_back(std::make_unique<PolarityStage>(m.invertLeft ? -1.0f : 1.0f, m.invertRight ? -1.0f : 1.0f));
            break;
        case DSPKind::mono:
            stages_.push_back(std::make_unique<MonoStage>());
            break;
        case DSPKind::convolution:
            // True means no stage was added yet. A response that failed leaves the module's line
            // unmarked, also without a stage.
            if (addConvolution(m)) {
                awaiting_ = true;
                line += " (" + Loc::translate("preparando filtro") + ")";
            }
            break;
        }
        lines_.push_back(std::move(line));
    }

    if (chain.tower) {
        gainDB -= TowerToneSection::appendStages(*chain.tower, sampleRate_, channels_, stages_);
        if (TowerToneSection::engaged(*chain.tower)) lines_.push_back(TowerToneSection::statusLine(*chain.tower));
    }

    // Headroom for a preamp that sits at 0 dB and is therefore not active.
    const bool hasAutoPreamp = std::any_of(chain.modules.begin(), chain.modules.end(), [](const DSPModule& m) {
        return m.kind == DSPKind::preamp && m.enabled && m.autoHeadroom;
    });
    const bool preampActive =
        std::any_of(active.begin(), active.end(), [](const DSPModule& m) { return m.kind == DSPKind::preamp; });
    // The preampActive test keeps the boost from being subtracted a second time after the loop has
    // done so.
    if (chain.enabled && hasAutoPreamp && !preampActive) gainDB -= chain.maxEQBoostDB();

    // All gain goes first, so every filter sees the headroom.
    if (std::fabs(gainDB) > 0.001)
        stages_.insert(stages_.begin(), std::make_unique<GainStage>(float(std::pow(10.0, gainDB / 20.0))));
    for (const auto& stage : stages_) latency_ += stage->latency();
}

bool DSPProcessor::addConvolution(const DSPModule& m) {
    if (!m.irFile) return false;
    if (!store_) {  // the shared store only when a chain needs it
        store_ = &IRStore::shared();
        // Noted before the first request, for the same reason as in the constructor that takes a
        // store.
        generationAtBuild_ = store_->generation();
    }
    const IRStore::Request request = store_->request(*m.irFile, sampleRate_, irWaitSeconds_);
    if (request.preparing) return true;
    const auto& ir = request.ir;
    if (!ir || ir->channels.empty()) return false;
    std::vector<std::vector<float>> lanes;
    lanes.push_back(ir->channels[0]);
    // A one-channel response serves both lanes. On a mono stream only the response's first channel
    // is used.
    if (channels_ >= 2) lanes.push_back(ir->channels.size() >= 2 ? ir->channels[1] : ir->channels[0]);
    // The trim is in dB: −20 gives a factor of 0.1, and a missing trim gives 1.
    const float scale = float(std::pow(10.0, m.irTrimDB.value_or(0.0) / 20.0)) * ConvolutionStage::calibration();
    // The limit is 256 × 1024 = 262144 samples, about 5.5 s at 48 kHz.
    const bool parallel = lanes.size() >= 2 && lanes[0].size() > size_t(kParallelPartitions) * ConvolutionStage::kBlock;
    stages_.push_back(std::make_unique<ConvolutionStage>(lanes, scale, parallel, channels_, ir->lead));
    return false;
}

// awaiting_ is tested first because store_ may still be null without a convolution. The generation
// moves with each finished job of the store, so the rebuilt processor may find its own response
// still pending.
bool DSPProcessor::shouldRebuild() const { return awaiting_ && store_->generation() != generationAtBuild_; }

int DSPProcessor::process(float* buffer, int frames) {
    if (stages_.empty() || frames <= 0) return 0;
    for (auto& stage : stages_) stage->process(buffer, frames, channels_);
    const size_t n = size_t(frames) * size_t(channels_);
    int clipped = 0;
    // Counted per sample, not per frame: a frame over the limit on both channels adds 2, and
    // exactly 1.0 adds nothing.
    for (size_t i = 0; i < n; ++i) clipped += std::fabs(buffer[i]) > 1.0f;
    return clipped;
}

}  // namespace quavel
