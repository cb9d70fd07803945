// A seek whose decoder takes long to find the frame sought (a large FLAC,
// whose frames it parses there), as the listener hears it: a private
// PulseAudio whose pipe sink renders the stream's own samples on the system's
// clock, recorded by a process of its own, reached by the server's protocol
// and through ALSA's plug. The music plays on while the frame is looked for:
// the silence after the seek is no longer than with a decoder that finds it
// at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "Engine/DecoderFactory.h"
#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
using namespace quavel::test;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr double kSeekSeconds = 1.0;  // the slow decoder's seek takes this long

// The program's own decoder, whose seek takes kSeekSeconds.
class SlowSeek final : public TrackDecoder {
public:
    explicit SlowSeek(std::unique_ptr<TrackDecoder> inner) : inner_(std::move(inner)) {}
    const SourceFormat& source() const override { return inner_->source(); }
    double outputRate() const override { return inner_->outputRate(); }
    int channels() const override { return inner_->channels(); }
    int64_t totalFrames() const override { return inner_->totalFrames(); }
    int64_t position() const override { return inner_->position(); }
    bool isDoP() const override { return inner_->isDoP(); }
    std::string decodeDescription() const override { return inner_->decodeDescription(); }
    int64_t read(float* out, int64_t frames) override { return inner_->read(out, frames); }
    bool deliversIntegers() const override { return inner_->deliversIntegers(); }
    int64_t readInt(int32_t* out, int64_t frames) override { return inner_->readInt(out, frames); }
    void seek(int64_t frame) override {
        if (frame > 0) std::this_thread::sleep_for(std::chrono::duration<double>(kSeekSeconds));
        inner_->seek(frame);
    }

private:
    std::unique_ptr<TrackDecoder> inner_;
};

bool reaches(PlaybackCore& core, double position) {
    return QTest::qWaitFor([&] { return core.status().position >= position || core.status().errorSerial != 0; }, 20000) &&
           core.status().errorSerial == 0;
}

}  // namespace

// Noise (no frame of it silent) sought once 1 s in, on each route: one
// silence at most, under 0.5 s. Before, the output stopped first and the
// listener heard the whole of the decoder's search: over 1 s.
TEST(SlowSeek, TheMusicPlaysOnWhileTheFrameSoughtIsLookedFor) {
    for (const bool plug : {false, true}) {
        SCOPED_TRACE(plug ? "ALSA's plug" : "the server's protocol");
        const std::string dir = makeTempDir("slowseek");
        PipeSinkRecording recorder(dir, PipeSinkFormat{"s16le", kRate, kChannels, 2 * kChannels});
        PrivatePulse pulse({recorder.sinkCommand("out")});
        QUAVEL_NEED_PULSE(pulse);
        if (plug)
            writePcmDevice("!default", "type plug\n  slave.pcm { type pulse server \"" + pulse.server() + "\" device \"out\" }");
        else
            writePulseDefault(pulse.server(), "out");
        recorder.start();
        const std::string wav = makeNoiseWav(dir, "noise.wav", kRate, 16, int64_t(10 * kRate));
        const std::string path = dir + "/music.flac";
        ASSERT_TRUE(runOk("flac", {"-s", "-f", "-o", path, wav}));
        CoreConfig cfg;
        for (const auto& d : DeviceLayer::outputDevices())
            if (d.uid == "default") cfg.device = d;
        ASSERT_TRUE(cfg.device);
        {
            PlaybackCore::Services services;
            services.openFile = [](const std::string& file, DSDOutputMode mode, double gain,
                                   const std::function<bool(double)>& dop) -> std::unique_ptr<TrackDecoder> {
                return std::make_unique<SlowSeek>(DecoderFactory::open(file, mode, gain, dop));
            };
            PlaybackCore core(std::move(services));
            core.setConfig(cfg);
            core.setVolume(1.0f, true);
            Track t;
            t.id = 1;
            t.path = path;
            t.title = path;
            core.setQueue({t});
            core.send(CoreCommand::play(0, 0));
            ASSERT_TRUE(reaches(core, 1.0)) << core.status().error.value_or("");
            core.send(CoreCommand::seek(6.3));
            ASSERT_TRUE(reaches(core, 7.0)) << core.status().error.value_or("");
            core.send(CoreCommand::stop());
            core.shutdown();
        }
        std::vector<double> found;
        for (const size_t n : silentStretches(recorder.stop(), 2 * kChannels)) found.push_back(double(n) / kRate);
        std::string each;
        for (const double s : found) each += " " + std::to_string(int(s * 1000 + 0.5));
        std::printf("%s: %zu silences, ms:%s\n", plug ? "ALSA's plug" : "the server's protocol", found.size(), each.c_str());
        EXPECT_LE(found.size(), 1u) << each;
        for (const double s : found) EXPECT_LT(s, 0.5) << each;
    }
}
