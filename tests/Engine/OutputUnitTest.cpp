#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "Engine/DeviceLayer.h"
#include "Engine/OutputUnit.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/AudioPriority.h"
#include "support/FakeDeviceBackend.h"

using namespace quavel;
using quavel::test::FakeDeviceBackend;

namespace {

// How often a unit told `event`, waited for from the test's thread.
class EventSeen {
public:
    EventSeen(OutputUnit& unit, OutputEvent event) {
        unit.onEvent([this, event](OutputEvent e) {
            if (e != event) return;
            std::lock_guard lock(mutex_);
            ++times_;
            changed_.notify_all();
        });
    }
    // Bounded only to fail rather than hang.
    bool wait(std::chrono::seconds most) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, most, [this] { return times_ > 0; });
    }
    int times() {
        std::lock_guard lock(mutex_);
        return times_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int times_ = 0;
};

struct UnitFixture : ::testing::Test {
    FakeDeviceBackend fake;
    quavel_rt* rt = quavel_rt_create();
    quavel_ring* ring = nullptr;
    uint32_t id = 0;

    // These tests do not care about real time.
    static OutputOptions fast(OutputOptions options = {}) {
        options.pace = 1000;
        return options;
    }

    void SetUp() override {
        DeviceBackend::setShared(&fake);
        AudioDevice d;
        d.uid = "fake";
        d.name = "Fake";
        d.outputChannels = 2;
        d.rateRanges = {{44100, 44100}, {48000, 48000}};
        d.sampleRates = {44100, 48000};
        id = fake.add(d);
        fake.device(id).nominal = 44100;
    }
    void TearDown() override {
        DeviceBackend::setShared(nullptr);
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        quavel_rt_destroy(rt);
    }
    // A ring holding `frames` frames of integer samples of `bits` bits.
    std::vector<float> fill(uint32_t frames, uint32_t channels, int bits) {
        ring = quavel_ring_create(frames, channels);
        quavel_rt_set_ring(rt, ring);
        std::mt19937 gen(42);
        const double scale = std::ldexp(1.0, bits - 1);
        std::uniform_int_distribution<int32_t> dist(int32_t(-scale), int32_t(scale - 1));
        std::vector<float> samples(size_t(frames) * channels);
        for (auto& s : samples) s = float(dist(gen) / scale);
        quavel_ring_write(ring, samples.data(), frames);
        return samples;
    }
};

std::vector<uint8_t> encode(const std::vector<float>& samples, int bits, int bytes) {
    std::vector<uint8_t> out;
    for (float s : samples) {
        auto v = uint32_t(int32_t(std::lround(double(s) * std::ldexp(1.0, bits - 1))));
        if (bytes == 4 && bits == 24) v <<= 8;  // a 24-bit source in S32_LE
        for (int b = 0; b < bytes; ++b) out.push_back(uint8_t(v >> (8 * b)));
    }
    return out;
}

}  // namespace

TEST_F(UnitFixture, StateMachine) {
    OutputUnit unit(rt);
    unit.start();  // not initialised: nothing, no throw
    EXPECT_FALSE(unit.isRunning());
    EXPECT_TRUE(fake.streams().empty());

    unit.configure(id, 44100, 0, fast());
    EXPECT_TRUE(unit.isInitialized());
    EXPECT_FALSE(unit.isRunning());
    EXPECT_EQ(fake.streams().back().setup.channels, 1u);  // 0 channels count as 1

    unit.start();
    EXPECT_TRUE(unit.isRunning());
    unit.configure(id, 44100, 2, fast());  // while running: stopped first, left stopped
    EXPECT_FALSE(unit.isRunning());
    EXPECT_TRUE(unit.isInitialized());
    EXPECT_TRUE(fake.streams().front().dropped);
    unit.uninitialize();
    EXPECT_FALSE(unit.isInitialized());
}

TEST_F(UnitFixture, FailuresNameTheStepAndLeaveTheUnitDown) {
    struct Case {
        const char* name;
        std::function<void(FakeDeviceBackend::Device&)> setup;
        uint32_t device;
        OutputOptions options;
        std::string text;
    };
    const Case cases[] = {
        {"busy", [](auto& d) { d.busy = true; }, 0, {}, "Seleccionar dispositivo falló (error ALSA -16)"},
        {"unknown device", [](auto&) {}, 777, {}, "Seleccionar dispositivo falló (error ALSA -19)"},
        {"no format", [](auto& d) { d.formats = {}; }, 0, {}, "Formato de stream falló (error ALSA -22)"},
        {"DoP in 16 bits", [](auto& d) { d.formats = {PcmFormat::S16_LE, PcmFormat::FLOAT_LE}; }, 0, {24, true},
         "Formato de stream falló (error ALSA -22)"},
        {"DoP at another rate", [](auto& d) { d.nominal = 88200; }, 0, {24, true},
         "Formato de stream falló (error ALSA -22)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& d = fake.device(id);
        const AudioDevice info = d.info;
        d = FakeDeviceBackend::Device{};
        d.info = info;
        d.nominal = 176400;
        OutputUnit unit(rt);
        unit.configure(id, 176400, 2, fast());
        unit.start();
        c.setup(d);
        try {
            unit.configure(c.device ? c.device : id, 176400, 2, fast(c.options));
            ADD_FAILURE() << "no error";
        } catch (const OutputError& e) {
            EXPECT_EQ(e.description(), c.text);
        }
        EXPECT_FALSE(unit.isRunning());
        EXPECT_FALSE(unit.isInitialized());
        unit.start();  // does nothing
        EXPECT_FALSE(unit.isRunning());
    }
}

TEST_F(UnitFixture, PicksTheFirstFormatThatCarriesTheSourceUnchanged) {
    using F = PcmFormat;
    struct Case {
        std::vector<F> device;
        OutputOptions options;
        F expected;
    };
    const Case cases[] = {
        {{F::S16_LE, F::S24_3LE, F::S32_LE, F::FLOAT_LE}, {16}, F::S16_LE},
        {{F::S24_3LE, F::S32_LE}, {16}, F::S24_3LE},
        {{F::S16_LE, F::S24_3LE, F::S32_LE, F::FLOAT_LE}, {24}, F::S24_3LE},
        {{F::S16_LE, F::S24_LE, F::S32_LE}, {24}, F::S24_LE},
        {{F::S16_LE, F::S32_LE}, {24}, F::S32_LE},
        {{F::S16_LE, F::FLOAT_LE}, {24}, F::FLOAT_LE},
        {{F::S16_LE, F::S32_LE, F::FLOAT_LE}, {0}, F::FLOAT_LE},  // float or unknown sources
        {{F::S16_LE, F::S32_LE, F::FLOAT_LE}, {24, true}, F::S32_LE},
    };
    for (const auto& c : cases) {
        fake.device(id).formats = c.device;
        OutputUnit unit(rt);
        unit.configure(id, 44100, 2, fast(c.options));
        EXPECT_EQ(unit.info().format, c.expected) << pcmFormatName(c.expected);
    }
}

TEST_F(UnitFixture, WritesExactlyWhatWasRendered) {
    struct Case {
        PcmFormat format;
        int bits, bytes;
    };
    const Case cases[] = {{PcmFormat::S16_LE, 16, 2}, {PcmFormat::S24_3LE, 24, 3}, {PcmFormat::S32_LE, 24, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(pcmFormatName(c.format));
        fake.device(id).formats = {c.format};
        const uint32_t frames = 20000;
        const auto samples = fill(frames, 2, c.bits);
        OutputUnit unit(rt);
        unit.configure(id, 44100, 2, fast({c.bits}));
        unit.start();
        fake.waitForFrames(frames + 4096);
        unit.stop();
        const auto stream = fake.streams().back();
        const auto expected = encode(samples, c.bits, c.bytes);
        ASSERT_GE(stream.bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stream.bytes.begin()));
        // After the ring ran dry only silence follows.
        EXPECT_TRUE(std::all_of(stream.bytes.begin() + expected.size(), stream.bytes.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_FALSE(unit.info().converting);
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        ring = nullptr;
    }
}

// While paused, a device that can is held where it stands; one that cannot
// is fed silence, or, if it stops while paused (a sound server reached
// through ALSA), stopped once it played what it queued before the silence,
// and started afresh at the resume. Held or stopped, the output thread sleeps
// and the music goes on from where it stood.
TEST_F(UnitFixture, APausedStreamIsHeldAtADeviceThatCanInsteadOfFedSilence) {
    fake.device(id).paces = true;  // a card or a sound server
    enum class Way { holds, fedSilence, stopped };
    for (const Way way : {Way::holds, Way::fedSilence, Way::stopped}) {
        SCOPED_TRACE(way == Way::holds ? "holds" : way == Way::stopped ? "stopped" : "fed silence");
        fake.canHold = way == Way::holds;
        fake.stopsWhilePaused = way == Way::stopped;
        fake.delayFrames = 4000;  // what it queued plays out after this much silence
        fake.holds.clear();
        const uint32_t frames = 200000;
        const auto samples = fill(frames, 2, 16);
        std::atomic<int> periods{0};
        OutputUnit unit(rt);
        unit.onPeriodWritten([&] { ++periods; });
        unit.configure(id, 44100, 2, fast({16}));
        unit.start();
        fake.waitForFrames(8000);
        quavel_rt_set_paused(rt, 1);
        unit.wake();
        const int before = periods;
        if (way != Way::fedSilence) {
            std::unique_lock lock(fake.mutex);
            ASSERT_TRUE(fake.changed.wait_for(lock, std::chrono::seconds(10), [&] {
                return way == Way::holds ? !fake.holds.empty() : fake.opened.back().dropped;
            })) << "neither held nor stopped";
        } else {
            while (periods < before + 50) std::this_thread::yield();
        }
        const uint64_t paused = fake.streams().back().frames;
        if (way == Way::stopped) {
            // The silence it was given last (the random music holds no silent frame).
            const auto bytes = fake.streams().back().bytes;
            size_t silent = 0;
            while (silent * 4 < bytes.size() && std::all_of(bytes.end() - long(silent + 1) * 4, bytes.end() - long(silent) * 4,
                                                            [](uint8_t b) { return b == 0; }))
                ++silent;
            EXPECT_GE(silent, 4000u) << "stopped before what it queued was heard";
        }
        const int later = periods;
        // Held or stopped, the output thread sleeps: no period goes by and
        // the device is given nothing. Fed silence, it renders and wakes 25
        // times a second.
        const bool sleeps = way != Way::fedSilence;
        if (sleeps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else {
            while (periods < later + 50) std::this_thread::yield();
        }
        EXPECT_EQ(fake.streams().back().frames == paused, sleeps);
        EXPECT_EQ(periods == later, sleeps) << periods - later;
        quavel_rt_set_paused(rt, 0);
        unit.wake();
        fake.waitForFrames(fake.streams().back().frames + frames);
        unit.stop();
        const auto expected = encode(samples, 16, 2);
        auto bytes = fake.streams().back().bytes;
        if (way != Way::holds) {
            // The pause's silence taken out (the random music holds no silent frame).
            std::vector<uint8_t> music;
            for (size_t f = 0; f + 4 <= bytes.size(); f += 4)
                if (bytes[f] | bytes[f + 1] | bytes[f + 2] | bytes[f + 3]) music.insert(music.end(), &bytes[f], &bytes[f + 4]);
            bytes = music;
        }
        ASSERT_GE(bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << "the music did not go on from where it stood";
        const std::vector<bool> holds = way == Way::holds ? std::vector<bool>{true, false} : std::vector<bool>{};
        EXPECT_EQ(fake.holds, holds);
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        ring = nullptr;
    }
}

// The ring short of a period (a track's last frames), the device holding
// more than half a period and playing none of it (a sound server that
// stopped): the output waits for it and says so, and goes on with the last
// frames once it plays again. Before, it waited for it without a word.
TEST_F(UnitFixture, ADeviceThatStandsStillBeforeTheRingsLastFramesIsWaitedForAndSaidSo) {
    fake.device(id).paces = true;
    fake.rewrites = true;
    fake.holding = 100000;
    const unsigned long period = 1764;  // 40 ms at 44.1 kHz
    fill(uint32_t(period + period / 2), 2, 16);
    quavel_rt_set_active(rt, 1);  // a stream whose frames are all written
    OutputUnit unit(rt);
    EventSeen waits(unit, OutputEvent::waits);
    OutputOptions options = fast({16});
    options.stallSeconds = 0.3;
    unit.configure(id, 44100, 2, options);
    ASSERT_EQ(unit.info().periodFrames, period);
    unit.start();
    // The watch says it after 0.3 s.
    EXPECT_TRUE(waits.wait(std::chrono::seconds(10))) << "the wait never said";
    EXPECT_EQ(fake.streams().back().frames, period);
    {
        std::lock_guard lock(fake.mutex);
        fake.holding = 0;  // it played what it held
    }
    fake.waitForFrames(2 * period);  // the last frames, and silence to the period's end
    unit.stop();
    EXPECT_FALSE(unit.deviceError());
}

// A Pause while a stream's end is played out (asked before the finish or
// after it) holds the device where it stands for as long as the player stays
// paused, longer than a play-out is given before it is given up; Play lets
// it go on and it plays out, a stop drops it at once. A device that cannot
// hold plays its end out meanwhile. Before, the end played out through the
// pause, or the hold was let go at the finish.
TEST_F(UnitFixture, APauseWhileTheStreamsEndIsPlayedOutHoldsItUntilPlayOrStop) {
    fake.device(id).paces = true;
    fake.rewrites = true;  // kept full: nothing is added to the end
    // Held past what a play-out is given before it is given up.
    const double longer = limits::kPlayOutSpans * limits::kDeviceCallSeconds + 0.2;
    struct Case {
        const char* name;
        bool canHold, pausedFirst, stop;
        double held;  // seconds
    };
    const Case cases[] = {
        {"paused after the finish, then Play", true, false, false, longer},
        {"paused before the finish, then Play", true, true, false, 0.2},
        {"paused after the finish, then Stop", true, false, true, 0.2},
        {"cannot hold", false, false, false, 0},
    };
    const auto heldSeen = [&] {
        std::unique_lock lock(fake.mutex);
        return fake.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !fake.holds.empty(); });
    };
    const auto finished = [](OutputUnit& unit) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!unit.finish())
            if (std::chrono::steady_clock::now() > limit) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.canHold = c.canHold;
        fake.holds.clear();
        fake.holding = 1000;  // what the device has still to play
        fill(2 * 1764, 2, 16);
        quavel_rt_set_active(rt, 1);
        quavel_rt_mark_end(rt);
        OutputUnit unit(rt);
        unit.configure(id, 44100, 2, fast({16}));
        unit.start();
        fake.waitForFrames(2 * 1764);
        const auto pause = [&] {
            quavel_rt_set_paused(rt, 1);
            unit.wake();
        };
        if (c.pausedFirst) {
            pause();
            ASSERT_TRUE(heldSeen()) << "never held";
        }
        EXPECT_FALSE(unit.finish());  // under way: the device holds what it was given
        if (!c.pausedFirst) pause();
        if (!c.canHold) {
            {
                std::lock_guard lock(fake.mutex);
                fake.holding = 0;  // it played out
            }
            EXPECT_TRUE(finished(unit)) << "never played out while paused";
            EXPECT_TRUE(fake.holds.empty());
            quavel_rt_set_paused(rt, 0);
        } else {
            ASSERT_TRUE(heldSeen()) << "never held";
            std::this_thread::sleep_for(std::chrono::duration<double>(c.held));
            {
                std::lock_guard lock(fake.mutex);
                EXPECT_EQ(fake.holds, std::vector<bool>{true});
                fake.holding = 0;  // it would play out, were it let go
            }
            EXPECT_FALSE(unit.finish()) << "played out while paused";
            if (c.stop) {
                unit.stop();
                EXPECT_TRUE(fake.streams().back().dropped);
            } else {
                quavel_rt_set_paused(rt, 0);
                unit.wake();
                EXPECT_TRUE(finished(unit)) << "never played out after Play";
                EXPECT_EQ(fake.holds, (std::vector<bool>{true, false}));
                EXPECT_TRUE(unit.isInitialized()) << "given up rather than played out";
            }
        }
        EXPECT_FALSE(unit.deviceError());
        quavel_rt_set_paused(rt, 0);
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        ring = nullptr;
    }
}

// Right after a rewrite took back what a server queued, its estimate may
// read it nearly dry (a busy machine keeps its answers late) while it holds
// half a period and the period written after it: the output waits for the
// change written again rather than play the old frames on, each period
// moving the cut, and the change, a period further.
TEST_F(UnitFixture, AfterATakeBackTheOutputWaitsForTheChangeThoughTheServerReadsNearlyDry) {
    // This thread claims the cut as a decode thread would, at once.
    struct Urgent {
        Urgent() { raiseToAudioPriority(); }
        ~Urgent() { dropAudioPriority(); }
    } urgent;
    fake.device(id).paces = true;
    fake.rewrites = true;
    const unsigned long period = 1764;  // 40 ms at 44.1 kHz
    const uint32_t margin = 441;
    fake.holding = long(3 * period);
    fake.holdingAfterRewind = 0;
    fake.takesUpToFrame = 4 * period;
    fill(1u << 16, 2, 16);
    quavel_ring_set_history(ring, 1u << 15);
    quavel_rt_set_active(rt, 1);
    OutputUnit unit(rt);
    unit.configure(id, 44100, 2, {16});  // at its own pace: the wait lasts a period
    ASSERT_EQ(unit.info().periodFrames, period);
    unit.start();
    fake.waitForFrames(4 * period);  // and it waits for room with the next period
    quavel_ring_request_cut(ring, margin);
    unit.wake();
    uint64_t at = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!quavel_ring_cut_fixed(ring, &at) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    {
        // A period more written would have run past the cut.
        std::unique_lock lock(fake.mutex);
        const auto ranPast = [&] { return fake.opened.back().frames > 3 * period; };
        fake.changed.wait_for(lock, std::chrono::milliseconds(20), ranPast);
    }
    // The server keeps half a period of the three it held; the cut is a
    // period and the margin past that.
    EXPECT_TRUE(quavel_ring_claim_cut(ring, at)) << "the output ran past the cut";
    EXPECT_EQ(at, 4 * period - (3 * period - period / 2) + period + margin);
    quavel_ring_finish_cut(ring, at);
    unit.stop();
}

TEST_F(UnitFixture, NoRenderCallAfterStopReturns) {
    fill(1u << 20, 2, 16);
    OutputUnit unit(rt);
    unit.configure(id, 44100, 2, fast({16}));
    unit.start();
    fake.waitForFrames(10000);
    unit.stop();
    const uint64_t rendered = quavel_rt_frames_rendered(rt);
    const uint32_t left = quavel_ring_available_read(ring);
    // The output thread is joined: nothing can move these any more.
    std::this_thread::yield();
    EXPECT_EQ(quavel_rt_frames_rendered(rt), rendered);
    EXPECT_EQ(quavel_ring_available_read(ring), left);
    EXPECT_FALSE(fake.streams().back().writeAfterDrop);
}

TEST_F(UnitFixture, AStreamWhoseDropIsNotAnsweredIsGivenUpAndOpenedAgainAtTheNextStart) {
    fill(1u << 20, 2, 16);
    OutputUnit unit(rt);
    unit.configure(id, 44100, 2, fast({16}));
    unit.start();
    fake.waitForFrames(1000);
    {
        std::lock_guard lock(fake.mutex);
        fake.dropGivenUp = true;  // a sound server that stopped answering
    }
    unit.stop();
    EXPECT_FALSE(unit.isInitialized());
    {
        std::lock_guard lock(fake.mutex);
        fake.dropGivenUp = false;
    }
    unit.start();  // a seek, or Play after Stop
    EXPECT_TRUE(unit.isRunning());
    ASSERT_EQ(fake.streams().size(), 2u);
    fake.waitForFrames(1000);
    unit.stop();
    EXPECT_TRUE(unit.isInitialized());
}

TEST_F(UnitFixture, RecoversFromAnUnderrunAndReportsAnUnpluggedDevice) {
    const auto samples = fill(30000, 2, 16);
    fake.xrunAtFrame = 5000;
    {
        OutputUnit unit(rt);
        unit.configure(id, 44100, 2, fast({16}));
        unit.start();
        fake.waitForFrames(30000);
        unit.stop();
        EXPECT_EQ(unit.xruns(), 1u);
        EXPECT_FALSE(unit.deviceError());
        const auto expected = encode(samples, 16, 2);
        const auto bytes = fake.streams().back().bytes;
        ASSERT_GE(bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));  // nothing lost
    }
    fake.unplugAtFrame = 8000;
    OutputUnit unit(rt);
    // The device is gone, and says so, until the stop, however late it
    // comes: past the stall watch's span the unit would call it stalled.
    OutputOptions options = fast({16});
    options.stallSeconds = 3600;
    unit.configure(id, 44100, 2, options);
    unit.start();
    fake.waitForFrames(1u << 30);  // returns when the device is gone
    unit.stop();
    ASSERT_TRUE(unit.deviceError());
    EXPECT_EQ(unit.deviceError()->step(), "snd_pcm_writei");
    EXPECT_EQ(unit.deviceError()->status(), -ENODEV);
}

// A device that said it is gone stays gone: once the stall watch's span has
// passed with nothing stopping the output, the output ends on the device's
// own failure, the device given up, not waited for as a stalled one. Before,
// the failure became a stall once the span passed.
TEST_F(UnitFixture, ADeviceThatSaidItIsGoneStaysGonePastTheStallWatchsSpan) {
    fill(1u << 20, 2, 16);
    fake.unplugAtFrame = 8000;
    OutputUnit unit(rt);
    EventSeen failed(unit, OutputEvent::failed);
    OutputOptions options = fast({16});
    options.stallSeconds = 0.2;
    unit.configure(id, 44100, 2, options);
    unit.start();
    ASSERT_TRUE(failed.wait(std::chrono::seconds(30)));
    const auto error = unit.deviceError();
    unit.stop();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->deviceStalled());
    EXPECT_FALSE(error->deviceUnanswered());
    EXPECT_TRUE(error->deviceUnavailable());
    EXPECT_EQ(error->step(), "snd_pcm_writei");
    EXPECT_EQ(error->status(), -ENODEV);
    EXPECT_FALSE(unit.isInitialized());  // given up: the next start opens a new stream
}

// A sound server stopped while the stream recovers from an underrun: the
// recovery is not answered and the stream given up. That is the stall the
// watch reports when the server stops between two writes, and it is told
// the same way, one message, with no write error beside it.
TEST_F(UnitFixture, ARecoveryNotAnsweredIsReportedAsTheStallAlone) {
    fill(1u << 20, 2, 16);
    fake.xrunAtFrame = 5000;
    fake.recoveryGivenUp = true;
    OutputUnit unit(rt);
    OutputOptions options = fast({16});
    options.stallSeconds = 0.5;
    unit.configure(id, 44100, 2, options);
    unit.start();
    fake.waitForFrames(1u << 30);  // returns at the recovery
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(unit.deviceError() && unit.deviceError()->deviceStalled()) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    unit.stop();
    ASSERT_TRUE(unit.deviceError());
    EXPECT_TRUE(unit.deviceError()->deviceStalled());
    EXPECT_EQ(unit.deviceError()->detail(), "");  // before: the underrun's write error as a second line
    EXPECT_FALSE(unit.isInitialized());            // given up: the next start opens a new stream
}

TEST_F(UnitFixture, ConvertsWhenTheDeviceRunsAtAnotherRate) {
    fake.device(id).nominal = 48000;
    const uint32_t frames = 44100;
    ring = quavel_ring_create(frames, 1);
    quavel_rt_set_ring(rt, ring);
    std::vector<float> tone(frames);
    for (uint32_t i = 0; i < frames; ++i) tone[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 44100));
    quavel_ring_write(ring, tone.data(), frames);
    fake.device(id).formats = {PcmFormat::FLOAT_LE};
    OutputUnit unit(rt);
    unit.configure(id, 44100, 1, fast({0}));
    EXPECT_TRUE(unit.info().converting);
    EXPECT_EQ(unit.info().deviceRate, 48000u);
    unit.start();
    fake.waitForFrames(48000 + 8000);
    unit.stop();
    const auto bytes = fake.streams().back().bytes;
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    // The tone keeps its pitch: count upward zero crossings over the 1 s of 48 kHz output
    // after the converter's delay.
    int crossings = 0;
    for (size_t i = 2001; i < 2000 + 48000 - 4000; ++i)
        if (out[i - 1] < 0 && out[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 1000 * (48000 - 4000) / 48000, 2);
    float peak = 0;
    for (size_t i = 4000; i < 40000; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

// A device that refuses every write the same way while its stream stays
// sound (a sound server's library refusing a call it cannot take): the
// refused write is asked again once, after a recovery, and then the output
// says so and its thread ends, playing or paused. It once asked again
// forever, the thread spinning at a whole core, nothing said.
TEST_F(UnitFixture, AWriteRefusedAgainAfterARecoveryIsSaidAndEndsTheThread) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        fill(1u << 20, 2, 16);
        {
            std::lock_guard lock(fake.mutex);
            fake.refusals = 0;
            fake.refuseAtFrame = 5000;
        }
        const auto refusals = [&] {
            std::lock_guard lock(fake.mutex);
            return fake.refusals;
        };
        quavel_rt_set_paused(rt, paused ? 1 : 0);
        OutputUnit unit(rt);
        EventSeen failed(unit, OutputEvent::failed);
        unit.configure(id, 44100, 2, fast({16}));
        unit.start();
        ASSERT_TRUE(failed.wait(std::chrono::seconds(2))) << "never said";
        // Said after the thread's last write: it asked twice, and no more.
        EXPECT_EQ(refusals(), 2);
        ASSERT_TRUE(unit.deviceError());
        EXPECT_TRUE(unit.deviceError()->deviceStalled());
        EXPECT_EQ(unit.deviceError()->detail(), "snd_pcm_writei: " + AlsaError("snd_pcm_writei", -EINVAL).reason());
        unit.stop();
        EXPECT_EQ(refusals(), 2);
        EXPECT_EQ(failed.times(), 1);
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        ring = nullptr;
    }
    quavel_rt_set_paused(rt, 0);
}
