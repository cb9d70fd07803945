// The output unit on the system's `default` going to a sound server of the
// test's own that stops answering at the stream's very first start: the
// stream is given up and Stop returns, where the start inside the first full
// write used to hold the output thread, and Stop with it, for as long as the
// server stayed stopped.

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/AlsaBackend.h"
#include "Engine/DeviceBackend.h"
#include "Engine/OutputUnit.h"
#include "Engine/ServerSink.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "support/AlsaCaptureDevices.h"
#include "support/PrivatePulse.h"

namespace quavel {
namespace {

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The PCM `name` reaching the server's sink `nul` through ALSA's plug: a
// chain that plays through ALSA, where the bare plugin is played over the
// server's own protocol. Its calls are bounded ones (BoundedCalls).
void writeAlsaServerDevice(const std::string& name, const std::string& server, const std::string& description = {}) {
    const std::string hint = description.empty() ? "" : "\n  hint { show on description \"" + description + "\" }";
    test::writePcmDevice(name, "type plug\n  slave.pcm { type pulse server \"" + server + "\" device \"nul\" }" + hint);
}

// Stereo 16-bit at `rate` to the server's sink `nul`, in periods of 40 ms,
// eight of them queued.
SinkRequest stereo16(unsigned rate) {
    SinkRequest request;
    request.rate = request.streamRate = rate;
    request.channels = 2;
    request.formats = {PcmFormat::S16_LE};
    request.periodSeconds = 0.04;
    request.periods = 3;
    request.serverPeriods = 8;
    return request;
}

// Eight periods of silence written, and the server playing them a while.
bool playingFull(ServerSink& sink) {
    const long period = long(sink.setup().periodFrames);
    const std::vector<uint8_t> silence(size_t(period) * 4);
    for (int i = 0; i < 8; ++i)
        if (sink.write(silence.data(), static_cast<unsigned long>(period)) != period) return false;
    return waitFor([&] { return sink.queued() >= 0 && sink.queued() < 6 * period; }, 5);
}

// A period of silence written as the output writes it, waiting for room;
// `before` (false: give up) goes before each call. The calls that took
// frames, or -1 when one failed.
int writePeriod(ServerSink& sink, const std::function<bool()>& before = {}) {
    const long period = long(sink.setup().periodFrames);
    const std::vector<uint8_t> silence(size_t(period) * 4);
    int calls = 0;
    for (long done = 0; done < period;) {
        if (before && !before()) return -1;
        const long n = sink.write(silence.data(), static_cast<unsigned long>(period - done));
        if (n == -EAGAIN) {
            sink.waitForRoom(100, -1);
            continue;
        }
        if (n <= 0) return -1;
        done += n;
        ++calls;
    }
    return calls;
}

// Waits until the server read on from where it is now.
bool readOn(ServerSink& sink) {
    const long now = sink.queued();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sink.queued() >= now)
        if (std::chrono::steady_clock::now() > limit) return false;
    return true;
}

// Starts the unit on the device named and waits until it played a while.
bool playsOn(OutputUnit& unit, const std::string& name) {
    auto periods = std::make_shared<std::atomic<int>>(0);
    unit.onPeriodWritten([periods] { ++*periods; });
    unit.configure(deviceIdForUid(name), 44100, 2);
    unit.start();
    return waitFor([&] { return *periods > 12; }, 20);
}

TEST(SoundServerOutput, AStreamWhoseFirstStartIsNotAnsweredIsGivenUpAndStopReturns) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    writeAlsaServerDevice("!default", pulse.server());
    quavel_rt* rt = quavel_rt_create();
    std::atomic<int> periods{0};
    {
        OutputUnit unit(rt);
        unit.onPeriodWritten([&] { ++periods; });
        unit.configure(deviceIdForUid("default"), 44100, 2);  // opened and set up while the server answers

        // Stopped before the first buffer is full: the stream's start waits for it.
        pulse.freeze(true);
        unit.start();
        EXPECT_TRUE(waitFor([] { return AlsaPcm::callsOf("default").underWay() > 0; }, 3));
        // Reported as a device that takes no audio, the start given up.
        EXPECT_TRUE(waitFor([&] { return unit.deviceError().has_value(); }, 10));
        auto stopped = std::async(std::launch::async, [&] { unit.stop(); });
        const bool returned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        pulse.freeze(false);
        stopped.get();
        EXPECT_TRUE(returned);  // before, Stop waited as long as the server stayed stopped
        ASSERT_TRUE(unit.deviceError());
        EXPECT_TRUE(unit.deviceError()->deviceStalled());
        EXPECT_FALSE(unit.isInitialized());
        // Once the server answers, the start given up ends, closes its stream and its thread is joined.
        EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);

        // The next start opens the stream again, and it plays on past its first buffer.
        periods = 0;
        unit.start();
        EXPECT_TRUE(waitFor([&] { return periods > 12; }, 20));
        EXPECT_FALSE(unit.deviceError());
        unit.stop();
        EXPECT_TRUE(unit.isInitialized());
    }
    quavel_rt_destroy(rt);
    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
}

// A sound server's own threads and its client library's run at ordinary
// priority: under load they reach the stream late, and a stream that keeps
// 0.12 s queued there ran dry for 20-80 ms now and then.
TEST(SoundServerOutput, AStreamKeepsAThirdOfASecondQueuedInTheServer) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDefault(pulse.server(), "nul");
    quavel_rt* rt = quavel_rt_create();
    {
        OutputUnit unit(rt);
        unit.configure(deviceIdForUid("default"), 44100, 2);
        const OutputInfo info = unit.info();
        ASSERT_GT(info.deviceRate, 0u);
        EXPECT_GE(double(info.bufferFrames) / info.deviceRate, 0.3);
        EXPECT_LE(double(info.periodFrames) / info.deviceRate, 0.05);  // woken as often as on a card
    }
    quavel_rt_destroy(rt);
}

// While a thread opens an output on a sound server that stopped answering,
// what the device table knows of it (its rate, its volume controls, its
// holder) is read at once: the open held the table's lock until it was given
// up, and the player's views waited on it.
TEST(SoundServerOutput, WhatIsKnownOfADeviceIsReadWhileItsOpenWaitsForAStoppedServer) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    writeAlsaServerDevice("quavelstopped", pulse.server(), "Quavel stopped server");
    AlsaBackend backend;
    backend.outputDevices();  // listed while the server answers
    const uint32_t device = deviceIdForUid("quavelstopped");
    BoundedCalls& server = AlsaPcm::callsOf("quavelstopped");
    ASSERT_TRUE(server.answering());

    pulse.freeze(true);
    SinkRequest request;
    request.rate = 44100;
    request.channels = 2;
    request.formats = {PcmFormat::S16_LE};
    auto open = std::async(std::launch::async, [&] {
        try {
            backend.openSink(device, request);
        } catch (const AlsaError&) {
        }
    });
    ASSERT_TRUE(waitFor([&] { return server.underWay() > 0; }, 10));
    EXPECT_TRUE(backend.readNominalRate(device).has_value());
    EXPECT_TRUE(backend.volumeElements(device).empty());
    EXPECT_EQ(backend.hogOwner(device), -1);
    // All of it before the open was given up; before, only once it was.
    EXPECT_TRUE(server.answering());
    pulse.freeze(false);
    open.get();
}

// A sound server that stops taking a running stream's frames (stopped where
// it was) is known not to answer before any call to it was given up: at quit
// its stream's drop and close are not waited for. Before, quit gave the
// frozen server's drop its 0.2 s whatever it knew. Stopped a second time,
// after it answered again, it is known not to answer again: the stream
// said so only once, and the server went unmarked until the stall watch
// gave the stream up.
TEST(SoundServerOutput, AServerThatStopsTakingTheStreamIsKnownNotToAnswerAndQuitWaitsNotForIt) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    writeAlsaServerDevice("!default", pulse.server());
    BoundedCalls& server = AlsaPcm::callsOf("default");
    quavel_rt* rt = quavel_rt_create();
    {
        OutputUnit unit(rt);
        ASSERT_TRUE(playsOn(unit, "default"));
        EXPECT_TRUE(server.answering());

        pulse.freeze(true);
        ASSERT_TRUE(waitFor([&] { return !server.answering(); }, 20));
        pulse.freeze(false);
        ASSERT_TRUE(waitFor([&] { return server.answering(); }, 20));
        pulse.freeze(true);
        // Known before the stall watch gives the stream up (a call given up marks it too).
        ASSERT_TRUE(waitFor([&] { return !server.answering() || unit.deviceError().has_value(); }, 20));
        EXPECT_FALSE(server.answering());
        auto quit = std::async(std::launch::async, [&] {
            const BoundedCalls::Sparing quitting;
            unit.stop();
            unit.uninitialize();
            return server.underWay();
        });
        const bool returned = quit.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Not one call waited for: the drop and the close are under way still.
        EXPECT_TRUE(returned && quit.get() > 0);
        pulse.freeze(false);
    }
    quavel_rt_destroy(rt);
    EXPECT_EQ(server.drain(20), 0u);
}

// A sound server killed while its stream plays: the write fails for good and
// the output waits for the stall watch (a device unplugged is the player's to
// handle first). Paused then, the stream counts as lost, as one that failed
// while paused, so that Play opens a new one at once; before, Play met
// nothing for the stall watch's five seconds and then "takes no audio".
TEST(SoundServerOutput, AStreamWhoseServerWentAwayJustBeforeAPauseIsLost) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    test::writePulseDefault(pulse.server(), "nul");
    quavel_rt* rt = quavel_rt_create();
    {
        OutputUnit unit(rt);
        ASSERT_TRUE(playsOn(unit, "default"));
        pulse.kill();
        ASSERT_TRUE(waitFor([&] { return unit.deviceError().has_value(); }, 20));
        EXPECT_FALSE(unit.deviceError()->streamLost());  // while playing
        quavel_rt_set_paused(rt, 1);
        unit.wake();
        EXPECT_TRUE(waitFor([&] { return unit.deviceError() && unit.deviceError()->streamLost(); }, 10));
        unit.stop();
    }
    quavel_rt_destroy(rt);
    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
}

// This process's threads named `name`, by id.
std::vector<pid_t> threadsNamed(const std::string& name) {
    std::vector<pid_t> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name) out.push_back(pid_t(std::stoi(task.path().filename())));
    }
    return out;
}

ThreadPriority priorityOf(pid_t tid) {
    sched_param param{};
    const int policy = sched_getscheduler(tid);
    sched_getparam(tid, &param);
    return {policy, param.sched_priority};
}

// The output thread's device calls run at its priority (real time where the
// process may), also on a thread that an ordinary thread made for an earlier
// call to the same server and left waiting for the next: here the stream's
// first start, which the server, stopped, holds while the test looks. Before,
// that start ran at the ordinary priority of the thread that set the stream up.
TEST(SoundServerOutput, TheOutputThreadsDeviceCallsRunAtItsPriority) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    writeAlsaServerDevice("!default", pulse.server());
    quavel_rt* rt = quavel_rt_create();
    {
        OutputUnit unit(rt);
        unit.configure(deviceIdForUid("default"), 44100, 2);  // the set-up's calls, from this ordinary thread
        pulse.freeze(true);
        unit.start();
        std::vector<pid_t> output, start;
        ASSERT_TRUE(waitFor(
            [&] {
                output = threadsNamed("Quavel.output");
                start = threadsNamed("Quavel.pcmStart");
                return output.size() == 1 && !start.empty();
            },
            10));
        const ThreadPriority expected = priorityOf(output.front());
        if (::geteuid() == 0) {
            EXPECT_EQ(expected.policy, SCHED_FIFO);  // root may always take it
        }
        for (const pid_t tid : start) {
            EXPECT_EQ(priorityOf(tid).policy, expected.policy);
            EXPECT_EQ(priorityOf(tid).priority, expected.priority);
        }
        pulse.freeze(false);
        unit.stop();
    }
    quavel_rt_destroy(rt);
    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
}

// Every format the output asks a server's stream for, mono and stereo, can be
// written again over what the server queued, as a change is (packed 24-bit
// samples go in 32-bit containers: the server's library refused every such
// write for 3-byte samples, and the output spun on it). A stream whose
// frames cannot be counted back over (three channels) is not written again,
// and plays.
TEST(SoundServerOutput, AServerStreamOfEveryFormatTakesAWriteOverWhatItQueued) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    struct Case {
        PcmFormat asked;
        unsigned channels;
        PcmFormat sent;
        bool rewrites;
    };
    const Case cases[] = {
        {PcmFormat::S16_LE, 1, PcmFormat::S16_LE, true},     {PcmFormat::S16_LE, 2, PcmFormat::S16_LE, true},
        {PcmFormat::S24_3LE, 1, PcmFormat::S24_LE, true},    {PcmFormat::S24_3LE, 2, PcmFormat::S24_LE, true},
        {PcmFormat::S24_LE, 1, PcmFormat::S24_LE, true},     {PcmFormat::S24_LE, 2, PcmFormat::S24_LE, true},
        {PcmFormat::S32_LE, 1, PcmFormat::S32_LE, true},     {PcmFormat::S32_LE, 2, PcmFormat::S32_LE, true},
        {PcmFormat::FLOAT_LE, 1, PcmFormat::FLOAT_LE, true}, {PcmFormat::FLOAT_LE, 2, PcmFormat::FLOAT_LE, true},
        {PcmFormat::S24_3LE, 3, PcmFormat::S24_LE, false},   {PcmFormat::S16_LE, 3, PcmFormat::S16_LE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(pcmFormatName(c.asked)) + " in " + std::to_string(c.channels));
        SinkRequest request;
        request.rate = request.streamRate = 44100;
        request.channels = c.channels;
        request.formats = {c.asked};
        request.periodSeconds = 0.04;
        request.periods = 3;
        request.serverPeriods = 8;
        ServerSink sink(pulse.server(), "nul", "default", request);
        EXPECT_EQ(sink.setup().format, c.sent);
        EXPECT_EQ(sink.rewrites(), c.rewrites);
        const unsigned long period = sink.setup().periodFrames;
        std::vector<uint8_t> silence(period * c.channels * size_t(pcmFormatBytes(c.sent)));
        // Held, the server plays none of it: what is taken back stays well
        // ahead of where it reads, and nothing of the write is passed over.
        ASSERT_TRUE(sink.hold(true));
        ASSERT_EQ(sink.write(silence.data(), period), long(period));
        ASSERT_EQ(sink.write(silence.data(), period), long(period));
        if (c.rewrites) sink.rewind(period / 2);
        EXPECT_EQ(sink.write(silence.data(), period), long(period));
    }
}

// A write over what a server's stream queued that reaches it after the
// server read on (the rewrite waited for its next request) leaves it half a
// period at least: the frames it would play before then are passed over, and
// what it holds of them plays. Before, they landed where it had read past,
// and it was left with next to nothing while the rest came. On a null sink,
// which takes back what it rendered ahead, that counts as not played.
TEST(SoundServerOutput, AWriteOverWhatTheServerQueuedLeavesItHalfAPeriodThoughItReadOnMeanwhile) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    ServerSink sink(pulse.server(), "nul", "default", stereo16(44100));
    const long period = long(sink.setup().periodFrames);
    ASSERT_TRUE(playingFull(sink));
    // Taken back from a period before where it plays, as a rewrite made a
    // period earlier, and a period written.
    sink.rewind(static_cast<unsigned long>(sink.rewritable() + period));
    ASSERT_GT(writePeriod(sink), 0);
    EXPECT_GE(sink.rewritable(), period / 2);
}

// A write over what a playing server's stream queued that lands short of
// half a period ahead of where it reads passes over the frames it reads
// meanwhile and writes the rest at once. At a high rate the server reads a
// frame or more between two calls: a call that only passed them over left
// the next one as short again, and the rewrite was passed over a few frames
// at a time for as long as the server played on, the change heard only after
// all the server held.
TEST(SoundServerOutput, AWriteOverWhatAPlayingServerQueuedIsWrittenOnceWhatItReadMeanwhileIsPassedOver) {
    test::PrivatePulse pulse({"load-module module-null-sink sink_name=nul"});
    QUAVEL_NEED_PULSE(pulse);
    for (const unsigned rate : {44100u, 192000u}) {
        SCOPED_TRACE(rate);
        ServerSink sink(pulse.server(), "nul", "default", stereo16(rate));
        const long period = long(sink.setup().periodFrames);
        ASSERT_TRUE(playingFull(sink));
        // Landing a quarter period ahead of where it reads, and a period
        // written, the server reading on before each call (as it does when
        // a busy machine keeps the caller waiting between them).
        sink.rewind(static_cast<unsigned long>(sink.queued() - period / 4));
        const int calls = writePeriod(sink, [&] { return readOn(sink); });
        ASSERT_GT(calls, 0);
        // One call passes over what it must and writes what the server has
        // room for; the rest follows as room comes. Before, some thousand
        // calls passed the period over a frame or two at a time.
        EXPECT_LE(calls, 8);
    }
}

}  // namespace
}  // namespace quavel
