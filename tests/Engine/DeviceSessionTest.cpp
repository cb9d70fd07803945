// The device session on its own, over the fake device backend and a port the
// test drives: what a configure does to the device, in which order, the PCM
// fallback where DoP is refused, and what the release gives back.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Engine/DeviceSession.h"
#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"
#include "RealTime/RtOwners.h"

using namespace quavel;
using namespace quavel::test;

namespace {

struct DeviceSessionTest : ::testing::Test {
    void SetUp() override {
        useSpanish();
        DeviceBackend::setShared(&backend);
        device.uid = "fake:dac";
        device.name = "Fake DAC";
        device.transport = "USB";
        device.outputChannels = 2;
        device.rateRanges = {{44100, 192000}};
        device.id = backend.add(device);
        backend.device(device.id).nominal = 48000;
        rt.reset(quavel_rt_create());
        auto p = std::make_unique<ManualPort>(rt.get());
        port = p.get();
        session = std::make_unique<DeviceSession>(rt.get(), std::move(p), 1.0);
    }
    void TearDown() override {
        session.reset();
        DeviceBackend::setShared(nullptr);
    }

    FakeDeviceBackend backend;
    AudioDevice device;
    RtState rt;
    ManualPort* port = nullptr;
    std::unique_ptr<DeviceSession> session;
};

}  // namespace

TEST_F(DeviceSessionTest, DoPRefusedPlaysAsPcmOnTheSameHeldDeviceAndTheReleaseGivesAllBack) {
    FakeTrackShape dsd;
    dsd.rate = 176400;
    dsd.dop = true;
    FakeDecoder dop(dsd, true), pcm(dsd, false);
    port->refuseDoP = true;
    CoreConfig cfg;
    cfg.device = device;
    cfg.exclusive = true;
    cfg.autoRate = true;
    cfg.dsdMode = DSDOutputMode::dop;
    std::vector<std::string> steps;
    const auto state = session->configure(
        dop, cfg,
        [&](double rate, int channels) {
            // The device already runs at the stream's rate when the ring is made.
            steps.push_back("ring " + std::to_string(int(rate)) + "/" + std::to_string(channels) + " at " +
                            std::to_string(int(backend.readNominalRate(device.id).value_or(0))));
        },
        [&](const CoreConfig& again) -> const TrackDecoder& {
            steps.push_back(again.dsdMode == DSDOutputMode::pcm176 ? "reopened as PCM" : "reopened as DoP");
            return pcm;
        });
    EXPECT_EQ(steps, (std::vector<std::string>{"ring 176400/2 at 176400", "reopened as PCM", "ring 176400/2 at 176400"}));
    EXPECT_FALSE(state.isDoP);
    EXPECT_TRUE(state.exclusive);
    EXPECT_DOUBLE_EQ(state.deviceRate, 176400);
    EXPECT_TRUE(session->configured());
    ASSERT_EQ(port->configsCopy().size(), 1u);
    EXPECT_FALSE(port->configsCopy()[0].options.dop);
    EXPECT_EQ(backend.hogOwner(device.id), int(getpid()));

    session->forget();  // a reconfigure: nothing joins the old output
    EXPECT_FALSE(session->configured());
    backend.pauses.clear();
    session->release();
    EXPECT_EQ(backend.hogOwner(device.id), -1);
    EXPECT_EQ(backend.readNominalRate(device.id), 48000);
    // Nothing opens after a release (the engine ends, at quit): it does not
    // wait for the device to settle at the rate it gave back.
    EXPECT_EQ(backend.pauses, std::vector<double>{});
    EXPECT_FALSE(port->isInitialized());
}

TEST_F(DeviceSessionTest, AFailedConfigureLeavesNothingToJoin) {
    FakeTrackShape shape;
    FakeDecoder decoder(shape, false);
    CoreConfig cfg;
    cfg.device = device;
    session->configure(decoder, cfg, [](double, int) {}, nullptr);
    ASSERT_TRUE(session->configured());
    cfg.device.reset();
    EXPECT_THROW(session->configure(decoder, cfg, [](double, int) {}, nullptr), DecodeError);
    EXPECT_FALSE(session->configured());
}
