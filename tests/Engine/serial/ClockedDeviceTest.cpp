// What the listener hears at a stream's end through a device that keeps its
// own clock: a sound server of the test's own playing to a null sink whose
// monitor is recorded. (ALSA's `file` device over `null` has no clock: it
// takes a device buffer at once, and hides what a real device drops.) Every
// file's left channel counts its frames and its right channel names it.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PrivatePulse.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
using namespace quavel::test;

namespace {

// A 16-bit stereo WAV: frame n holds (n, name).
std::string counterWav(const std::string& dir, const std::string& file, int rate, int frames, int16_t name) {
    std::string bytes;
    auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    const auto size = uint32_t(frames) * 4;
    bytes += "RIFF", u32(36 + size), bytes += "WAVEfmt ", u32(16), u16(1), u16(2), u32(uint32_t(rate));
    u32(uint32_t(rate) * 4), u16(4), u16(16), bytes += "data", u32(size);
    for (int n = 0; n < frames; ++n) u16(uint16_t(n)), u16(uint16_t(name));
    const std::string path = dir + "/" + file;
    writeFile(path, bytes);
    return path;
}

Track trackAt(const std::string& path, int64_t id) {
    Track t;
    t.id = id;
    t.path = path;
    t.title = path;
    return t;
}

// What the recording holds of the file named `name`: its frames in the order heard.
std::vector<int> heardFrames(const std::string& recording, int16_t name) {
    std::vector<int> frames;
    for (size_t i = 0; i + 4 <= recording.size(); i += 4) {
        int16_t frame = 0, who = 0;
        std::memcpy(&frame, recording.data() + i, 2);
        std::memcpy(&who, recording.data() + i + 2, 2);
        if (who == name) frames.push_back(frame);
    }
    return frames;
}

// The frames follow each other one by one.
::testing::AssertionResult unbroken(const std::vector<int>& frames) {
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i] != frames[i - 1] + 1)
            return ::testing::AssertionFailure() << "frame " << frames[i] << " follows " << frames[i - 1];
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ClockedDevice, ATracksLastFrameIsHeardBeforeAChangeOfRateAndAtTheQueuesEnd) {
    PrivatePulse pulse({"load-module module-null-sink sink_name=nul rate=44100 channels=2 format=s16le"});
    if (!pulse.ready()) GTEST_SKIP() << "PulseAudio is not installed";
    writePulseDefault(pulse.server(), "nul");
    const std::string dir = makeTempDir("clocked");
    constexpr int kFrames = 11025;  // a quarter of a second at 44.1 kHz
    // The 48 kHz file is converted by the server: its name is negative, so no
    // value on the way to it or from it (ringing included) names another file.
    constexpr int16_t kFirst = 1000, kBetween = -2000, kLast = 3000;
    const std::vector<Track> queue = {trackAt(counterWav(dir, "a.wav", 44100, kFrames, kFirst), 1),
                                      trackAt(counterWav(dir, "b.wav", 48000, 4800, kBetween), 2),
                                      trackAt(counterWav(dir, "c.wav", 44100, kFrames, kLast), 3)};

    // The sink runs at 44.1 kHz in 16 bits: the 44.1 kHz files reach its monitor unchanged.
    const std::string recordingPath = dir + "/monitor.raw";
    QProcess recorder;
    recorder.start(QString::fromStdString(toolPath("parec")),
                   {"-s", QString::fromStdString(pulse.server()), "-d", "nul.monitor", "--raw", "--format=s16le",
                    "--rate=44100", "--channels=2", "--latency-msec=20", QString::fromStdString(recordingPath)});
    ASSERT_TRUE(recorder.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !runTool("pactl", {"-s", pulse.server(), "list", "short", "source-outputs"}, 10).out.empty(); },
        10000));

    CoreConfig cfg;
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == "default") cfg.device = d;
    ASSERT_TRUE(cfg.device);
    cfg.autoRate = true;  // the server is given each file at its own rate
    {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setQueue(queue);
        core.send(CoreCommand::play(0, 0));
        bool started = false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto st = core.status();
            started = started || st.playing;
            if (started && !st.playing && !st.index) break;
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "playback never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(core.status().errorSerial, 0);
    }
    QTest::qWait(300);  // the monitor's last fragments reach the recording
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(10000));

    const std::string recording = readFile(recordingPath);
    const auto first = heardFrames(recording, kFirst);
    const auto last = heardFrames(recording, kLast);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    // Each file is heard to its last frame, none missing on the way (a sound
    // server may skip a stream's first few milliseconds as it joins its sink).
    EXPECT_EQ(first.back(), kFrames - 1);
    EXPECT_TRUE(unbroken(first));
    EXPECT_EQ(last.back(), kFrames - 1);
    EXPECT_TRUE(unbroken(last));
    EXPECT_FALSE(heardFrames(recording, kBetween).empty());
}
