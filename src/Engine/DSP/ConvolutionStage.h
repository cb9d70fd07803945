#pragma once
// Uniform-partitioned fast convolution (overlap-save with a frequency-domain
// delay line) of each channel with its own impulse response. Latency is
// one 1024-frame block on every channel (the first 1024 output frames are
// silent), plus the responses' lead: the frames they hold before time zero.

#include "Engine/DSP/DSPStage.h"
#include "Platform/Fftw/Fftw.h"

#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace quavel {

class ConvolutionStage final : public DSPStage {
public:
    static constexpr int kBlock = 1024;    // B: frames per block, the latency
    static constexpr int kFftSize = 2048;  // N = 2B

    class Lane {
    public:
        // A lane for a response of filterLength samples: P = ceil(L / 1024), at least 1.
        explicit Lane(size_t filterLength);
        // Stores the spectra of the response's partitions.
        void setResponse(const std::vector<float>& ir);
        // Convolves one channel of an interleaved buffer in place.
        void process(float* buffer, int frames, int stride, float scale);
        int partitions() const { return P_; }

    private:
        void runBlock(float scale);

        int P_;
        fftw::Floats hRe_, hIm_;      // P × 1024: partition spectra (bin 0: DC in Re, Nyquist in Im)
        fftw::Floats xRe_, xIm_;      // P × 1024: spectra of the last P input windows (circular)
        fftw::Floats accRe_, accIm_;  // 1024: accumulated product spectrum
        fftw::Floats timeBuf_;        // 2048: FFT input / output window
        fftw::Floats spectrum_;       // 2 × 1025: FFTW's complex layout
        fftw::Floats prevIn_, inBlock_, pending_;  // 1024 each
        int head_ = 0;
        int fill_ = 0;
    };

    // One response per lane; lane k convolves channel k. scale multiplies the
    // output (callers fold calibration() into it). With parallelLanes, lanes
    // after the first run on helper threads of their own during process().
    // `channels` is the stream's channel count: those without a lane are
    // delayed by the latency, so that every channel stays in line. `lead`:
    // frames of every response before its time zero (a response converted
    // from another rate rings ahead of its first tap).
    ConvolutionStage(const std::vector<std::vector<float>>& ir, float scale, bool parallelLanes = false,
                     int channels = 0, int lead = 0);
    ~ConvolutionStage() override;
    ConvolutionStage(const ConvolutionStage&) = delete;
    ConvolutionStage& operator=(const ConvolutionStage&) = delete;

    // Channels without a lane pass untouched, as late as the others (up to
    // the channel count the stage was made for).
    void process(float* buffer, int frames, int channels) override;
    int latency() const override { return kBlock + lead_; }

    int laneCount() const { return static_cast<int>(lanes_.size()); }
    int partitions(int lane) const { return lanes_[lane]->partitions(); }
    bool parallelLanes() const { return !helpers_.empty(); }

    // Factor that makes a unit impulse come out at unit gain, whatever the FFT
    // library's scaling. Computed once, thread-safely, on first use.
    static float calibration();

private:
    struct Helper {
        std::binary_semaphore start{0};
        std::binary_semaphore done{0};
        std::thread thread;
    };
    void helperLoop(int lane);
    // Channels past the lanes, through a delay line of the latency.
    void delayUnconvolved(float* buffer, int frames, int channels);

    float scale_;
    int lead_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<std::unique_ptr<Helper>> helpers_;  // helper i runs lane i + 1
    int delayedChannels_ = 0;      // channels past the lanes the delay line holds
    std::vector<float> delayed_;   // latency() × delayedChannels_, a circle
    int delayAt_ = 0;
    // Job handed to the helpers: written before start.release(), read after start.acquire().
    float* jobBuffer_ = nullptr;
    int jobFrames_ = 0;
    int jobChannels_ = 0;
    bool quit_ = false;
};

}  // namespace quavel
