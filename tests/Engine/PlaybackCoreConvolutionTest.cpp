// The convolution at the start of a stream: its response is there from the
// first sample, at the first rate and after a change of rate.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "Engine/DSP/IRStore.h"
#include "PlaybackCoreHarness.h"

namespace quavel::test {
namespace {

// A mono 32-bit float WAV holding one tap of 0.5 followed by silence.
void writeHalfTap(const std::string& path, uint32_t rate) {
    constexpr uint32_t frames = 64;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + frames * 4), out.write("WAVEfmt ", 8), u32(16), u16(3), u16(1), u32(rate);
    u32(rate * 4), u16(4), u16(32), out.write("data", 4), u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const float v = i == 0 ? 0.5f : 0.0f;
        out.write(reinterpret_cast<const char*>(&v), 4);
    }
}

bool silent(const std::vector<float>& samples, size_t from, size_t to) {
    for (size_t i = from; i < to && i < samples.size(); ++i)
        if (samples[i] != 0.0f) return false;
    return true;
}

TEST(PlaybackCoreConvolutionTest, EachStreamStartsWithItsResponseInsteadOfSwitchingItOnMidTrack) {
    CoreHarness h;
    // Prepared for neither rate yet: each stream's start finds it in preparation.
    writeHalfTap(IRStore::shared().dir() + "/half-tap.wav", 48000);
    h.start();
    CoreConfig cfg;
    cfg.device = h.device;
    cfg.chain.modules.clear();
    DSPModule convolution = DSPModule::make(DSPKind::convolution);
    convolution.irFile = "half-tap.wav";
    convolution.irName = "half";
    cfg.chain.modules.push_back(convolution);
    cfg.chainVersion = 1;
    h.core->setConfig(cfg);

    FakeTrackShape first, second;
    first.rate = 44100;
    second.rate = 96000;
    second.seed = 2;
    h.core->setQueue({h.track("a.flac", first), h.track("b.flac", second)});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(first.frames);
    eventually([&] { return h.port->configsCopy().size() == 2 && h.port->isRunning(); });
    h.render(8192);

    const auto captures = h.port->capturesCopy();
    ASSERT_EQ(captures.size(), 2u);
    for (size_t stream = 0; stream < 2; ++stream) {
        const auto& heard = captures[stream];
        ASSERT_GE(heard.size(), size_t(2 * 4096)) << stream;
        // The convolution's one block of latency is there from the first frame
        // (unprocessed audio there means it switched on later), and then the
        // track comes through it.
        EXPECT_TRUE(silent(heard, 0, 2 * 1024)) << "stream " << stream << " started without its response";
        EXPECT_FALSE(silent(heard, 2 * 1024, 2 * 4096)) << stream;
    }
}

}  // namespace
}  // namespace quavel::test
