/*
 * Runs the device layer against a fake backend, so no audio hardware is touched. The fixture
 * installs the fake as the shared backend and adds one device; the tests then change that device's
 * state directly, call DeviceLayer, and check both the result and the writes and pauses the fake
 * recorded. The choice of a rate is tested apart, on plain device values without the fixture.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "Engine/DeviceLayer.h"
#include "support/FakeDeviceBackend.h"

using namespace quavel;
using quavel::test::FakeDeviceBackend;

namespace {

// The standard rates are derived from the ranges, so the two descriptions of the device cannot
// disagree.
AudioDevice deviceWith(std::vector<RateRange> ranges, std::string uid = "fake") {
    AudioDevice d;
    d.uid = std::move(uid);
    d.name = "Fake";
    d.outputChannels = 2;
    d.rateRanges = std::move(ranges);
    d.sampleRates = AudioDevice::standardRatesWithin(d.rateRanges);
    return d;
}

// A discrete rate is a range whose two ends are equal.
std::vector<RateRange> points(std::initializer_list<double> rates) {
    std::vector<RateRange> out;
    for (double r : rates) out.push_back({r, r});
    return out;
}

struct HalFixture : ::testing::Test {
    FakeDeviceBackend fake;
    uint32_t id = 0;
    void SetUp() override {
        DeviceBackend::setShared(&fake);
        id = fake.add(deviceWith(points({44100, 48000, 96000})));
    }
    // The backend is a member of the fixture, so the shared pointer must be cleared before the
    // fixture is destroyed.
    void TearDown() override { DeviceBackend::setShared(nullptr); }
};

}  // namespace

// The order the rows pin: the stream's own rate, then the smallest multiple above it, then the
// largest family rate below, then the largest rate offered. For 352800 nothing that high is
// offered, so 176400 wins over the larger 192000, which belongs to the other family. Without
// ranges the answer is 0.
TEST(BestRate, FollowsTheRateFamilies) {
    struct Case {
        double stream;
        std::vector<RateRange> ranges;
        double expected;
    };
    const Case cases[] = {
        {44100, {{44100, 44100}, {48000, 48000}}, 44100},
        {44100, points({48000, 88200, 96000, 176400, 192000}), 88200},
        {352800, points({44100, 48000, 88200, 96000, 176400, 192000}), 176400},
        {48000, points({44100, 88200}), 88200},  // no 48k family rate: the largest offered
        {44100, {{8000, 32000}}, 32000},         // no standard rate at all: maxRate
        {96000, {{8000, 192000}}, 96000},        // inside a continuous range
        {48000, points({44100, 96000, 192000}), 96000},  // smallest multiple above
        {192000, points({44100, 48000, 96000}), 96000},  // largest of the family below
        {22050, points({44100, 48000}), 48000},  // 22050 is no multiple of 44100: the 48k family, none fits
        {44100, {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceLayer::bestRate(c.stream, deviceWith(c.ranges)), c.expected) << c.stream;
}

TEST_F(HalFixture, DevicesWithoutOutputChannelsAreNotListed) {
    auto input = deviceWith(points({48000}), "input-only");
    input.outputChannels = 0;
    fake.add(input);
    const auto list = DeviceLayer::outputDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(DeviceLayer::transportName(12345), "Otro");
}

TEST_F(HalFixture, HogIsTakenOnlyWhenFreeOrOurs) {
    EXPECT_TRUE(DeviceLayer::takeHog(id));
    EXPECT_EQ(fake.device(id).owner, int(getpid()));
    // Taken after the first write, so an unchanged count proves that the second call wrote
    // nothing.
    const int writes = fake.hogWrites;
    EXPECT_TRUE(DeviceLayer::takeHog(id));  // already ours: no write
    EXPECT_EQ(fake.hogWrites, writes);
    DeviceLayer::releaseHog(id);
    EXPECT_EQ(fake.device(id).owner, -1);

    fake.device(id).owner = int(getpid()) + 1;  // another process holds it
    EXPECT_FALSE(DeviceLayer::takeHog(id));
    DeviceLayer::releaseHog(id);  // not ours: left alone
    EXPECT_EQ(fake.device(id).owner, int(getpid()) + 1);

    fake.device(id).owner = -1;
    // The owner stays -1 after the attempt, so takeHog has to answer false.
    fake.device(id).hogRefused = true;  // the write has no effect
    EXPECT_FALSE(DeviceLayer::takeHog(id));
    DeviceLayer::releaseHog(0);  // device 0: nothing
}

TEST_F(HalFixture, RateSwitch) {
    struct Case {
        const char* name;
        double start;
        bool writeFails;
        // Maps the rate written to the one the device then reports; nullptr stands for a device
        // that takes the rate as written.
        std::function<double(double)> settle;
        double ask;
        bool ok;
        // Writes are not retried: a device that never settles still gets one write, followed by 30
        // polls, and a failed write ends the attempt without a pause.
        int writes;
        size_t pauses;
    };
    const Case cases[] = {
        {"already there", 44100, false, nullptr, 44100.3, true, 0, 0},
        {"settles", 48000, false, nullptr, 96000, true, 1, 1},
        {"never settles", 48000, false, [](double) { return 48000.0; }, 96000, false, 1, 30},
        {"write fails", 48000, true, nullptr, 96000, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one device and one fake, so each must set the whole state and reset the
        // counters before its call.
        auto& d = fake.device(id);
        d.nominal = c.start;
        d.rateWriteFails = c.writeFails;
        d.settle = c.settle ? c.settle : [](double r) { return r; };
        fake.rateWrites = 0;
        fake.pauses.clear();
        EXPECT_EQ(DeviceLayer::setNominalRate(id, c.ask), c.ok);
        EXPECT_EQ(fake.rateWrites, c.writes);
        EXPECT_EQ(fake.pauses.size(), c.pauses);
    }
    // The settle wait is 60 ms; the unsettled polls are 30 × 50 ms.
    fake.device(id).settle = [](double r) { return r; };
    // The last row left writes failing, which would end this switch before its pause.
    fake.device(id).rateWriteFails = false;
    fake.device(id).nominal = 44100;
    fake.pauses.clear();
    DeviceLayer::setNominalRate(id, 88200);
    EXPECT_EQ(fake.pauses, std::vector<double>{0.060});

    // A rate that cannot be read comes back as 0.
    fake.device(id).nominal.reset();
    EXPECT_EQ(DeviceLayer::nominalRate(id), 0.0);
}

TEST_F(HalFixture, HardwareVolume) {
    EXPECT_EQ(DeviceLayer::hardwareVolume(id), std::nullopt);  // no control
    fake.device(id).hasVolume = true;
    fake.device(id).volume = 0.25f;
    EXPECT_EQ(DeviceLayer::hardwareVolume(id), 0.25f);
    // The control still exists, so a failed read gives 0 and not nullopt, which is kept for
    // devices without a control. The element stays listed too.
    fake.device(id).volume.reset();  // the read fails
    EXPECT_EQ(DeviceLayer::hardwareVolume(id), 0.0f);
    EXPECT_EQ(DeviceLayer::volumeElements(id), std::vector<uint32_t>{0});
}
