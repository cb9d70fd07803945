/*
 * Checks how a volume setting travels to the engine, to a device's own control or to a renderer,
 * and which decibel value comes back. The writer tests use a backend that can hold a write open,
 * so values arriving meanwhile can be observed; the VolumeState test needs no player at all. The
 * remaining tests start a harness with a chosen mode and stored volume, move the control, wait for
 * the writer and read the result. Settings and the first device have to be in place before the
 * harness starts, since the starting state is taken from them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>

#include "PlayerHarness.h"

namespace quavel {
namespace {

using test::PlayerHarness;

// Holds the first volume write until released and records every write.
class GatedBackend : public test::FakeDeviceBackend {
public:
    // Notes the value, signals that a write has begun, then blocks until open is set. The wait
    // releases the mutex, so a test can lock it and see the write in progress.
    bool writeVolume(uint32_t id, uint32_t element, float v) override {
        std::unique_lock lock(gate);
        writes.push_back(v);
        entered = true;
        wake.notify_all();
        wake.wait(lock, [&] { return open; });
        return true;
    }
    // Answers for any device and element with the one configured reading.
    std::optional<double> readVolumeDB(uint32_t, uint32_t) override { return db; }
    std::vector<uint32_t> volumeElements(uint32_t) override { return {0}; }

    std::mutex gate;
    std::condition_variable wake;
    // Shared between the writing thread and the test; changed under gate, so the waiting side
    // can't miss the wake-up.
    bool open = false;
    bool entered = false;
    std::vector<float> writes;
    std::optional<double> db = -6.0;
};

TEST(HardwareVolumeWriter, WritesDuringABlockedWriteCoalesceToTheLastValue) {
    GatedBackend backend;
    // Declared after the backend it refers to, so it is destroyed first.
    HardwareVolumeWriter writer(backend);
    std::vector<std::optional<double>> readings;
    std::mutex readingsMutex;
    // Passes a callback on this first call; the ten later calls pass none.
    writer.set(7, 0.1f, [&](std::optional<double> db) {
        std::lock_guard l(readingsMutex);
        readings.push_back(db);
    });
    {
        std::unique_lock lock(backend.gate);
        // Waits until the first write is really inside the backend. Otherwise the later values
        // could replace 0.1 before it was written, and the count of two would not hold.
        backend.wake.wait(lock, [&] { return backend.entered; });
    }
    // Runs from 0.15 up to 0.1 + 0.05 * 10 = 0.6, all while the first write is held.
    for (int i = 1; i <= 10; ++i) writer.set(7, 0.1f + 0.05f * float(i));
    {
        std::lock_guard lock(backend.gate);
        backend.open = true;
    }
    backend.wake.notify_all();
    writer.waitIdle();
    std::lock_guard lock(backend.gate);
    // One write for 0.1 and one for the last value; the nine between are dropped.
    ASSERT_EQ(backend.writes.size(), 2u);
    EXPECT_FLOAT_EQ(backend.writes[1], 0.6f);
    std::lock_guard l(readingsMutex);
    EXPECT_EQ(readings, (std::vector<std::optional<double>>{-6.0, -6.0}));  // the callback is kept
}

TEST(HardwareVolumeWriter, ImplausibleReadingsShowNoDecibels) {
    for (double bad : {-250.0, 31.0, std::numeric_limits<double>::infinity()}) {
        GatedBackend backend;
        // Opened beforehand, so writes pass straight through.
        backend.open = true;
        backend.db = bad;
        HardwareVolumeWriter writer(backend);
        // Starts with a value, so an empty result proves that the callback ran and delivered no
        // reading.
        std::optional<double> got = 1;
        writer.set(1, 0.5f, [&](std::optional<double> db) { got = db; });
        writer.waitIdle();
        EXPECT_FALSE(got.has_value()) << bad;
    }
}

TEST(VolumeState, HoldsTheControlInRangeAndRefusesNaN) {
    VolumeState vol(0.5);
    int calls = 0;
    vol.setOnChange([&] { ++calls; });
    vol.setVolume(1.7);
    EXPECT_EQ(vol.volume(), 1.0);
    vol.setVolume(std::nan(""));
    EXPECT_EQ(vol.volume(), 1.0);
    vol.setVolume(-0.2);
    EXPECT_EQ(vol.volume(), 0.0);
    vol.setVolume(0.0);  // the same again: no call
    // The two calls come from 0.5 to 1.0 and from 1.0 to 0.0. NaN and the repeated 0.0 change
    // nothing.
    EXPECT_EQ(calls, 2);
    // The gain is the square of the control, hence 40 * log10(0.5) = -12.0412 dB. At 0 the
    // logarithm has no finite value, and -120 stands in for it.
    EXPECT_NEAR(VolumeState::decibels(0.5), -12.0412, 1e-4);
    EXPECT_EQ(VolumeState::decibels(0), -120);
}

// The harness sits behind a pointer so that table tests can replace it and begin each row from a
// fresh player.
class VolumeTest : public ::testing::Test {
protected:
    void start(VolumeMode mode, double volume, bool hardware) {
        h->settings->set("volumeMode", std::string(rawValue(mode)));
        h->settings->set("volume", volume);
        const uint32_t id = h->backend.add(test::device("default", "Predeterminado"));
        h->backend.device(id).hasVolume = hardware;
        // The device starts at the stored volume, so control and hardware agree at first.
        h->backend.device(id).volume = float(volume);
        h->start();
        h->settleVolume();
    }
    // Reads the latest pair the engine received; at least one must have been recorded.
    std::pair<float, bool> engineVolume() const { return h->engine->volumes.back(); }
    std::unique_ptr<PlayerHarness> h = std::make_unique<PlayerHarness>();
};

TEST_F(VolumeTest, ModesTable) {
    struct Case {
        const char* name;
        VolumeMode mode;
        double v;
        bool hardware;
        std::pair<float, bool> engine;
        std::optional<double> db;
        std::optional<float> device;
    };
    const Case cases[] = {
        {"digital at 0", VolumeMode::digital, 0, true, {0.0f, false}, -120, std::nullopt},
        {"digital at 1", VolumeMode::digital, 1, true, {1.0f, false}, 0, std::nullopt},
        {"digital at 0.5", VolumeMode::digital, 0.5, false, {0.25f, false}, 40 * std::log10(0.5), std::nullopt},
        {"fixed", VolumeMode::fixed, 0.3, true, {1.0f, true}, 0, std::nullopt},
        {"device without a control", VolumeMode::device, 0.5, false, {0.25f, false}, 40 * std::log10(0.5), std::nullopt},
        {"device with a control", VolumeMode::device, 0.5, true, {1.0f, true}, std::nullopt, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h = std::make_unique<PlayerHarness>();
        start(c.mode, c.v, c.hardware);
        h->player->vol().setVolume(c.device ? double(*c.device) : c.v);
        h->writer->waitIdle();
        EXPECT_EQ(engineVolume(), c.engine);
        // A row without a decibel value skips this check; it doesn't demand that db() be empty.
        if (c.db) {
            ASSERT_TRUE(h->player->vol().db().has_value());
            EXPECT_NEAR(*h->player->vol().db(), *c.db, 1e-6);
        }
        if (c.device) { EXPECT_EQ(h->backend.device(deviceIdForUid("default")).volume, c.device); }
    }
}

TEST_F(VolumeTest, DeviceModeShowsTheDevicesOwnDecibels) {
    h->backend.add(test::device("default", "Predeterminado"));
    auto& d = h->backend.device(deviceIdForUid("default"));
    d.hasVolume = true;
    d.volume = 0.5f;
    // Far from the -8.9 dB that 40 * log10(0.6) would give, so a computed value can't pass for the
    // device's reading.
    d.volumeDB = -17.5;
    h->settings->set("volume", 0.5);
    h->start();
    h->settleVolume();
    h->player->vol().setVolume(0.6);
    h->writer->waitIdle();
    QCoreApplication::processEvents();  // the reading comes back to the main thread
    EXPECT_EQ(h->player->vol().db(), -17.5);
    EXPECT_EQ(engineVolume(), (std::pair<float, bool>{1.0f, true}));
}

TEST_F(VolumeTest, FixedModeIgnoresTheControl) {
    start(VolumeMode::fixed, 1, true);
    h->player->vol().setVolume(0.2);
    EXPECT_EQ(engineVolume(), (std::pair<float, bool>{1.0f, true}));
    EXPECT_EQ(h->player->vol().db(), 0.0);
    // The device keeps its starting 1.0: the control's 0.2 reaches neither engine nor hardware.
    EXPECT_EQ(h->backend.device(deviceIdForUid("default")).volume, 1.0f);
}

TEST_F(VolumeTest, ARendererGetsTheSquaredVolumeInEveryMode) {
    for (VolumeMode mode : {VolumeMode::device, VolumeMode::digital, VolumeMode::fixed}) {
        h = std::make_unique<PlayerHarness>();
        start(mode, 0.5, true);
        auto renderer = std::make_shared<test::RecordingRenderer>();
        h->player->setRenderer(renderer);
        h->player->vol().setVolume(0.8);
        ASSERT_FALSE(renderer->calls.empty());
        auto* set = std::get_if<test::RecordingRenderer::SetVolume>(&renderer->calls.back());
        ASSERT_NE(set, nullptr);
        // 0.8 squared, even in the modes where the engine itself gets 1.0.
        EXPECT_NEAR(set->volume, 0.64, 1e-9);
    }
}

TEST_F(VolumeTest, ChoosingADeviceTakesItsHardwareVolume) {
    start(VolumeMode::device, 0.8, true);
    const uint32_t other = h->backend.add(test::device("usb", "DAC"));
    h->backend.device(other).hasVolume = true;
    h->backend.device(other).volume = 0.3f;
    const uint32_t near = h->backend.add(test::device("near", "Casi"));
    h->backend.device(near).hasVolume = true;
    // Differs from 0.3 by 0.0005, inside the 0.001 tolerance tested at the end.
    h->backend.device(near).volume = 0.3005f;
    h->events->onChange();
    h->player->setDeviceUID("usb");
    h->settleVolume();
    EXPECT_NEAR(h->player->vol().volume(), 0.3, 1e-6);
    // 0.3 s is short of the 0.4 s delay; the further 0.15 s makes 0.45 s and passes it.
    h->clock.advance(0.3);
    h->player->runDueActions();
    EXPECT_EQ(h->settings->number("volume"), 0.8);  // "deviceUID" saves the settings; the control
    h->clock.advance(0.15);                         // itself is saved 0.4 s after it moved
    h->player->runDueActions();
    EXPECT_NEAR(*h->settings->number("volume"), 0.3, 1e-6);
    h->player->setDeviceUID("near");
    h->settleVolume();
    EXPECT_NEAR(h->player->vol().volume(), 0.3, 1e-6);  // within 0.001: left alone
}

TEST_F(VolumeTest, StoredVolumeOutsideTheRangeIsHeld) {
    start(VolumeMode::digital, 3.5, false);
    // A stored 3.5 is held to the top of the range on loading.
    EXPECT_EQ(h->player->vol().volume(), 1.0);
}

}  // namespace
}  // namespace quavel
