// The real ALSA path, with no sound card: a hinted `file` PCM in the test's
// own HOME records exactly what reaches it. Runs at real-time pace, serially.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "Engine/DeviceLayer.h"
#include "Engine/OutputUnit.h"
#include "support/AlsaCaptureDevices.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

std::string g_captures;
std::string g_defaultCaptures;

struct AlsaFileOutput : ::testing::Test {
    // ALSA reads its configuration once it is first used, and again only
    // when a file's time changes by a second: all of it is written up front.
    static void SetUpTestSuite() {
        g_captures = quavel::test::makeTempDir("captures");
        quavel::test::writeCaptureDevices(g_captures);
        g_defaultCaptures = quavel::test::makeTempDir("default");
        quavel::test::writeDefaultCapture(g_defaultCaptures);
    }
};

std::optional<AudioDevice> deviceWithUid(const std::string& uid) {
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == uid) return d;
    return std::nullopt;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST_F(AlsaFileOutput, TheListShowsTheTestDeviceAndDefault) {
    const auto test = deviceWithUid("quaveltest");
    ASSERT_TRUE(test);
    EXPECT_EQ(test->name, "Quavel test capture");
    EXPECT_EQ(test->transport, "Otro");
    EXPECT_EQ(test->outputChannels, 2);
    EXPECT_EQ(test->sampleRates.size(), 10u);  // a recorder takes every rate
    EXPECT_EQ(test->id, deviceIdForUid("quaveltest"));
    const auto def = deviceWithUid("default");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->transport, "Virtual");
    EXPECT_FALSE(deviceWithUid("quaveltest32file"));  // no hint: not listed
    EXPECT_FALSE(deviceWithUid("null"));               // the system's, not the user's
}

TEST_F(AlsaFileOutput, StreamsArriveByteIdenticalAtRealTimePace) {
    struct Case {
        std::string uid;
        int bits;
        PcmFormat format;
        std::string file;
    };
    const Case cases[] = {
        {"quaveltest", 16, PcmFormat::S16_LE, "cap_44100_S16_LE_2.raw"},
        {"quaveltest", 24, PcmFormat::S24_3LE, "cap_44100_S24_3LE_2.raw"},
        {"quaveltest32", 24, PcmFormat::S32_LE, "c32_44100_S32_LE_2.raw"},
    };
    constexpr uint32_t kFrames = 22050;  // half a second each
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto device = deviceWithUid(c.uid);
        ASSERT_TRUE(device);
        quavel_rt* rt = quavel_rt_create();
        quavel_ring* ring = quavel_ring_create(8192, 2);
        quavel_rt_set_ring(rt, ring);

        std::mt19937 gen(c.bits);
        const double scale = std::ldexp(1.0, c.bits - 1);
        std::uniform_int_distribution<int32_t> dist(int32_t(-scale), int32_t(scale - 1));
        std::vector<int32_t> ints(size_t(kFrames) * 2);
        std::vector<float> samples(ints.size());
        for (size_t i = 0; i < ints.size(); ++i) samples[i] = float((ints[i] = dist(gen)) / scale);

        ASSERT_TRUE(DeviceLayer::takeHog(device->id));
        ASSERT_TRUE(DeviceLayer::setNominalRate(device->id, 44100));
        {
            OutputUnit unit(rt);
            unit.configure(device->id, 44100, 2, {c.bits});
            EXPECT_EQ(unit.info().format, c.format);
            EXPECT_FALSE(unit.info().converting);
            // Like the decode thread: fill, start, keep feeding a ring much smaller than the stream.
            uint32_t pushed = quavel_ring_write(ring, samples.data(), kFrames);
            quavel_rt_set_active(rt, 1);
            unit.start();
            while (pushed < kFrames) {
                pushed += quavel_ring_write(ring, samples.data() + size_t(pushed) * 2, kFrames - pushed);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            quavel_rt_set_active(rt, 0);  // the end of the stream is no underrun
            while (quavel_ring_available_read(ring) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            unit.stop();
            EXPECT_EQ(quavel_rt_underruns(rt), 0u);
            EXPECT_EQ(unit.xruns(), 0u);
        }
        DeviceLayer::releaseHog(device->id);  // closes the PCM: the recorder writes its file out

        std::vector<uint8_t> expected;
        const int bytes = pcmFormatBytes(c.format);
        for (int32_t v : ints) {
            const auto u = uint32_t(bytes == 4 ? v * 256 : v);
            for (int b = 0; b < bytes; ++b) expected.push_back(uint8_t(u >> (8 * b)));
        }
        const auto captured = readFile(g_captures + "/" + c.file);
        ASSERT_GE(captured.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin()));
        EXPECT_TRUE(std::all_of(captured.begin() + expected.size(), captured.end(), [](uint8_t b) { return b == 0; }));
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        quavel_rt_destroy(rt);
    }
}

TEST_F(AlsaFileOutput, ADefaultOverPluginsEndingInNullIsPacedAtRealTime) {
    // The backend takes `default` for a device with its own clock; here the
    // user's configuration makes it a plug over a recorder over `null`.
    const auto def = deviceWithUid("default");
    ASSERT_TRUE(def);
    quavel_rt* rt = quavel_rt_create();  // no ring: the unit plays silence
    OutputInfo info;
    const auto begin = std::chrono::steady_clock::now();
    {
        OutputUnit unit(rt);
        unit.configure(def->id, 44100, 2, {16});
        info = unit.info();
        unit.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        unit.stop();
    }  // closes the PCM: the recorder writes its file out
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    quavel_rt_destroy(rt);

    uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(g_defaultCaptures)) bytes += fs::file_size(e.path());
    const uintmax_t frames = bytes / (uintmax_t(pcmFormatBytes(info.format)) * info.channels);
    EXPECT_GT(frames, 0u);
    // Never more than a few buffers ahead of the wall clock, however slow the machine.
    EXPECT_LE(double(frames), elapsed.count() * info.deviceRate + 3.0 * double(info.bufferFrames))
        << "elapsed " << elapsed.count() << " s, buffer " << info.bufferFrames;
}

TEST_F(AlsaFileOutput, AStoppedUnitPlaysAgainWhenStarted) {
    // A seek stops the output, dropping what the device holds, and starts it
    // again: the second stream must reach the device like the first.
    const auto device = deviceWithUid("quaveltest");
    ASSERT_TRUE(device);
    quavel_rt* rt = quavel_rt_create();
    quavel_ring* ring = quavel_ring_create(8192, 2);
    quavel_rt_set_ring(rt, ring);
    constexpr uint32_t kFrames = 4410;
    std::vector<float> first(size_t(kFrames) * 2, 0.25f);
    std::vector<float> second(size_t(kFrames) * 2);
    for (size_t i = 0; i < second.size(); ++i) second[i] = float(int(i % 200) - 100) / 128.0f;

    ASSERT_TRUE(DeviceLayer::takeHog(device->id));
    ASSERT_TRUE(DeviceLayer::setNominalRate(device->id, 44100));
    {
        OutputUnit unit(rt);
        unit.configure(device->id, 44100, 2, {16});
        const auto playAll = [&](const std::vector<float>& samples) {
            ASSERT_EQ(quavel_ring_write(ring, samples.data(), kFrames), kFrames);
            quavel_rt_set_active(rt, 1);
            unit.start();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (quavel_ring_available_read(ring) > 0 && !unit.deviceError() &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            quavel_rt_set_active(rt, 0);
            EXPECT_FALSE(unit.deviceError().has_value()) << unit.deviceError()->what();
            EXPECT_EQ(quavel_ring_available_read(ring), 0u);
            unit.stop();
        };
        playAll(first);
        playAll(second);
        EXPECT_GE(quavel_rt_frames_rendered(rt), uint64_t(kFrames));
    }
    DeviceLayer::releaseHog(device->id);

    std::vector<uint8_t> expected;
    for (float f : second) {
        const auto v = uint16_t(int16_t(std::lround(f * 32768.0f)));
        expected.push_back(uint8_t(v));
        expected.push_back(uint8_t(v >> 8));
    }
    const auto captured = readFile(g_captures + "/cap_44100_S16_LE_2.raw");
    EXPECT_NE(std::search(captured.begin(), captured.end(), expected.begin(), expected.end()), captured.end());
    quavel_rt_set_ring(rt, nullptr);
    quavel_ring_destroy(ring);
    quavel_rt_destroy(rt);
}
