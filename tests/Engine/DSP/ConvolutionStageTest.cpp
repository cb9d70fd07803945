#include "Engine/DSP/ConvolutionStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace quavel {
namespace {

constexpr int B = ConvolutionStage::kBlock;

std::vector<float> noise(size_t n, unsigned seed, float decayPerSample = 0.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    float env = 1.0f;
    for (auto& s : v) {
        s = dist(rng) * env;
        env *= 1.0f - decayPerSample;
    }
    return v;
}

// Runs an interleaved buffer through a stage in pieces of `chunk` frames.
void runInChunks(ConvolutionStage& stage, std::vector<float>& buf, int channels, int chunk) {
    const int frames = int(buf.size() / size_t(channels));
    for (int f = 0; f < frames; f += chunk)
        stage.process(buf.data() + size_t(f) * channels, std::min(chunk, frames - f), channels);
}

// y[n] of the direct convolution, delayed by one block, in double.
double directAt(const std::vector<float>& x, const std::vector<float>& h, long n) {
    const long m = n - B;
    if (m < 0) return 0;
    double sum = 0;
    const long kMax = std::min<long>(m, long(h.size()) - 1);
    for (long k = 0; k <= kMax; ++k) sum += double(h[size_t(k)]) * double(x[size_t(m - k)]);
    return sum;
}

TEST(ConvolutionStage, LongResponseEqualsDirectConvolutionWhateverTheChunking) {
    // 4 s at 96 kHz, a different response per channel; the input runs past the
    // response's end so every partition meets signal.
    const size_t L = 4 * 96000;
    const std::vector<std::vector<float>> ir = {noise(L, 1, 4e-6f), noise(L, 2, 8e-6f)};
    const size_t frames = L + 3 * B + 123;
    const std::vector<float> left = noise(frames, 3), right = noise(frames, 4);
    std::vector<float> input(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        input[2 * i] = left[i];
        input[2 * i + 1] = right[i];
    }
    const float cal = ConvolutionStage::calibration();

    std::vector<std::vector<float>> outputs;
    for (int chunk : {4096, 1000, 1}) {
        ConvolutionStage stage(ir, cal);
        ASSERT_EQ(stage.partitions(0), 375);
        std::vector<float> buf = input;
        runInChunks(stage, buf, 2, chunk);
        outputs.push_back(std::move(buf));
    }
    EXPECT_EQ(outputs[0], outputs[1]) << "chunks of 1000 differ from chunks of 4096";
    EXPECT_EQ(outputs[0], outputs[2]) << "chunks of 1 differ from chunks of 4096";

    // Positions spread over the whole output, both block edges included.
    std::vector<long> positions = {0, B - 1, B, B + 1, 2 * B - 1, 2 * B, long(L) + B - 1, long(L) + B,
                                   long(frames) - 1};
    std::mt19937 rng(7);
    std::uniform_int_distribution<long> pick(0, long(frames) - 1);
    for (int i = 0; i < 400; ++i) positions.push_back(pick(rng));
    double worst = 0, level = 0;
    for (long n : positions) {
        for (int ch = 0; ch < 2; ++ch) {
            const double want = directAt(ch == 0 ? left : right, ir[size_t(ch)], n);
            const double got = outputs[0][size_t(n) * 2 + size_t(ch)];
            worst = std::max(worst, std::fabs(want - got));
            level = std::max(level, std::fabs(want));
        }
    }
    // Float spectra summed over 375 partitions: errors stay at float rounding
    // of the output's level, far below any misplaced partition or lane.
    EXPECT_LT(worst, 2e-5 * level) << "level " << level;
}

TEST(ConvolutionStage, PartitionCounts) {
    struct Case { size_t length; int partitions; };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{1024, 1}, Case{1025, 2}, Case{2048, 2}, Case{2049, 3}}) {
        ConvolutionStage stage({std::vector<float>(c.length, 0.1f)}, 1.0f);
        EXPECT_EQ(stage.partitions(0), c.partitions) << c.length;
    }
}

TEST(ConvolutionStage, ShortResponsesDelayAndScale) {
    struct Case { std::vector<float> ir; float trimDB; int delay; float gain; };
    const Case cases[] = {
        {{1.0f}, 0.0f, B, 1.0f},
        {{1.0f}, -6.0f, B, std::pow(10.0f, -6.0f / 20.0f)},
        {{0.0f, 0.5f}, 0.0f, B + 1, 0.5f},
        {{}, 0.0f, B, 0.0f},  // an empty response is one partition of zeros
    };
    for (const Case& c : cases) {
        const float scale = std::pow(10.0f, c.trimDB / 20.0f) * ConvolutionStage::calibration();
        ConvolutionStage stage({c.ir}, scale);
        std::vector<float> x = noise(5 * B, 11);
        std::vector<float> y = x;
        runInChunks(stage, y, 1, 777);
        for (int n = 0; n < int(y.size()); ++n) {
            const float want = n < c.delay ? 0.0f : c.gain * x[size_t(n - c.delay)];
            ASSERT_NEAR(y[size_t(n)], want, 1e-5f) << "frame " << n << " delay " << c.delay;
        }
    }
}

struct LaneCase {
    const char* name;
    int irChannels;
    int channels;
    int lead = 0;  // frames of the responses before their time zero
};

TEST(ConvolutionStage, LanesFollowChannelsByIndex) {
    // Lane k convolves channel k; channels without a lane pass untouched, as
    // late as the others: one block, and the responses' lead.
    // The processor gives a stereo stream two lanes from a mono response and a mono
    // stream one lane from a stereo one; here the stage gets the lanes it is given.
    const std::vector<float> half = {0.5f}, minusQuarter = {0.0f, -0.25f};
    for (const LaneCase& c : {LaneCase{"one lane, stereo", 1, 2}, LaneCase{"two lanes, mono", 2, 1},
                              LaneCase{"two lanes, six channels", 2, 6},
                              LaneCase{"two lanes, six channels, a lead of 3", 2, 6, 3}}) {
        const auto led = [&](std::vector<float> taps) {
            taps.insert(taps.begin(), size_t(c.lead), 0.0f);
            return taps;
        };
        std::vector<std::vector<float>> ir = {led(half)};
        if (c.irChannels == 2) ir.push_back(led(minusQuarter));
        ConvolutionStage stage(ir, ConvolutionStage::calibration(), false, c.channels, c.lead);
        EXPECT_EQ(stage.latency(), B + c.lead);
        const int frames = 3 * B;
        const std::vector<float> x = noise(size_t(frames) * c.channels, 21);
        std::vector<float> y = x;
        runInChunks(stage, y, c.channels, 500);
        for (int n = 0; n < frames; ++n) {
            for (int ch = 0; ch < c.channels; ++ch) {
                const int late = B + c.lead;
                float want = n < late ? 0.0f : x[size_t(n - late) * c.channels + ch];  // untouched
                if (ch < c.irChannels) {
                    const int delay = late + (ch == 0 ? 0 : 1);
                    const float gain = ch == 0 ? 0.5f : -0.25f;
                    want = n < delay ? 0.0f : gain * x[size_t(n - delay) * c.channels + ch];
                }
                ASSERT_NEAR(y[size_t(n) * c.channels + ch], want, 1e-5f)
                    << c.name << " frame " << n << " channel " << ch;
            }
        }
    }
}

TEST(ConvolutionStage, ParallelLanesGiveTheSameOutput) {
    const std::vector<std::vector<float>> ir = {noise(5000, 31, 1e-3f), noise(7000, 32, 1e-3f)};
    const std::vector<float> x = noise(2 * 6 * B, 33);
    std::vector<float> serial = x, parallel = x;
    ConvolutionStage a(ir, 1.0f, false), b(ir, 1.0f, true);
    ASSERT_TRUE(b.parallelLanes());
    runInChunks(a, serial, 2, 4096);
    runInChunks(b, parallel, 2, 4096);
    EXPECT_EQ(serial, parallel);
}

}  // namespace
}  // namespace quavel
