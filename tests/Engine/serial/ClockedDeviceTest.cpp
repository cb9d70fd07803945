// What the listener hears at a stream's end through a device that keeps its
// own clock: a sound server of the test's own playing to a pipe sink on the
// system's clock, whose output is recorded. (ALSA's `file` device over `null`
// has no clock: it takes a device buffer at once, and hides what a real
// device drops.) Every file's left channel counts its frames and its right
// channel names it.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "Engine/DeviceBackend.h"
#include "Engine/DeviceLayer.h"
#include "Engine/OutputUnit.h"
#include "Engine/PlaybackCore.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/SchedulerWaits.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;
using namespace quavel::test;

namespace {

// Writes a 16-bit stereo WAV at `path` whose frame n is frame(n): (left, right).
void writeStereoWav(const std::string& path, int rate, int frames,
                    const std::function<std::pair<uint16_t, uint16_t>(int)>& frame) {
    std::string bytes;
    auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    const auto size = uint32_t(frames) * 4;
    bytes += "RIFF", u32(36 + size), bytes += "WAVEfmt ", u32(16), u16(1), u16(2), u32(uint32_t(rate));
    u32(uint32_t(rate) * 4), u16(4), u16(16), bytes += "data", u32(size);
    for (int n = 0; n < frames; ++n) {
        const auto [left, right] = frame(n);
        u16(left), u16(right);
    }
    writeFile(path, bytes);
}

// A 16-bit stereo WAV: frame n holds (n, name).
std::string counterWav(const std::string& dir, const std::string& file, int rate, int frames, int16_t name) {
    const std::string path = dir + "/" + file;
    writeStereoWav(path, rate, frames, [name](int n) { return std::pair(uint16_t(n), uint16_t(name)); });
    return path;
}

// A 16-bit stereo WAV, frame n holding its own number: the left channel its
// low 16 bits, the right 0x4000 and its high bits.
std::string numberedWav(const std::string& dir, int rate, int frames) {
    const std::string path = dir + "/numbered.wav";
    writeStereoWav(path, rate, frames, [](int n) { return std::pair(uint16_t(n & 0xffff), uint16_t(0x4000 | (n >> 16))); });
    return path;
}

// The number of numberedWav's frame at `index` of a recording; nullopt for
// any other frame, or past the recording's end.
std::optional<int> numberAt(const std::string& recording, size_t index) {
    if (index * 4 + 4 > recording.size()) return std::nullopt;
    uint16_t low = 0, high = 0;
    std::memcpy(&low, recording.data() + index * 4, 2);
    std::memcpy(&high, recording.data() + index * 4 + 2, 2);
    if ((high & 0xc000) != 0x4000) return std::nullopt;
    return int(high & 0x3fff) << 16 | int(low);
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

// Drop-outs between the first and the last frame heard of `name`.
int dropOuts(const std::string& recording, int16_t name) {
    return test::dropOuts(recording, [name](int16_t, int16_t who) { return who == name; });
}

// The frames follow each other one by one (the 16-bit count wraps), but for
// at most `joins` places where a stream joined its sink anew: a sound server
// may skip a stream's first few milliseconds as it joins.
::testing::AssertionResult unbroken(const std::vector<int>& frames, int joins = 0) {
    constexpr int kJoinFrames = 1024;
    for (size_t i = 1; i < frames.size(); ++i) {
        const int step = int16_t(frames[i] - frames[i - 1]);
        if (step == 1) continue;
        if (step > 1 && step <= kJoinFrames && joins-- > 0) continue;
        return ::testing::AssertionFailure() << "frame " << frames[i] << " follows " << frames[i - 1];
    }
    return ::testing::AssertionSuccess();
}

// No frame of `name` is lost: where frames are missing, no more than
// `mayMiss` and at least as many other frames stand in their place. A null
// sink's monitor passes on the silence the sink rendered for a stream that ran
// dry where the frames that end the dry spell took it back, and misses as many
// of those frames: at most what the sink renders ahead of the stream.
::testing::AssertionResult lostNone(const std::string& recording, int16_t name, size_t mayMiss) {
    std::optional<size_t> lastAt;
    int16_t last = 0;
    for (size_t i = 0; i + 4 <= recording.size(); i += 4) {
        int16_t frame = 0, who = 0;
        std::memcpy(&frame, recording.data() + i, 2);
        std::memcpy(&who, recording.data() + i + 2, 2);
        if (who != name) continue;
        if (lastAt) {
            const int missing = int(uint16_t(frame - last)) - 1;  // the count wraps at 16 bits
            const size_t between = i / 4 - *lastAt - 1;
            if (missing > 0 && (size_t(missing) > between || size_t(missing) > mayMiss))
                return ::testing::AssertionFailure() << missing << " frames before frame " << frame << " missing, "
                                                     << between << " others in their place";
        }
        lastAt = i / 4;
        last = frame;
    }
    return ::testing::AssertionSuccess();
}

// What the server lists of `what` (sinks, sink-inputs) as JSON; empty when
// it does not answer.
std::string listedByServer(const std::string& server, const std::string& what) {
    const ToolResult listed = runTool("pactl", {"-f", "json", "-s", server, "list", what}, 10);
    return listed.exitCode == 0 ? listed.out : std::string();
}

// The first number listed under `key` in `json`.
std::optional<double> listedNumber(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\":";
    const size_t at = json.find(quoted);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(json.c_str() + at + quoted.size(), nullptr);
}

// Frames at `rate` that the server's sink renders ahead at most: the latency
// the server set it to for the stream it plays (asked while one plays); 0
// when the server does not tell.
size_t rendersAhead(const PrivatePulse& pulse, int rate) {
    const auto usec = listedNumber(listedByServer(pulse.server(), "sinks"), "configured");
    return usec ? size_t(*usec * rate / 1e6) : 0;
}

// Stops this whole process for `seconds`, as a debugger, swap or a paused
// virtual machine does: a child of its own stops it and lets it go on.
void freezeThisProcess(double seconds) {
    const pid_t self = ::getpid();
    const timespec span{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    const pid_t child = ::fork();
    if (child == 0) {  // only async-signal-safe calls here
        ::kill(self, SIGSTOP);
        ::nanosleep(&span, nullptr);
        ::kill(self, SIGCONT);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// The last frame of `name` the recording holds (its count, 16 bits).
std::optional<int> lastHeard(const std::string& recording, int16_t name) {
    const auto frames = heardFrames(recording, name);
    if (frames.empty()) return std::nullopt;
    return int(uint16_t(frames.back()));
}

// The index (in frames) of the last frame of `name` the recording holds, at
// or before `until`.
std::optional<size_t> lastIndexOf(const std::string& recording, int16_t name, double until = 1e18) {
    std::optional<size_t> last;
    for (size_t i = 0; i + 4 <= recording.size() && double(i / 4) <= until; i += 4) {
        int16_t who = 0;
        std::memcpy(&who, recording.data() + i + 2, 2);
        if (who == name) last = i / 4;
    }
    return last;
}

// The count of the frame at `index` (16 bits).
int countAt(const std::string& recording, size_t index) {
    int16_t frame = 0;
    std::memcpy(&frame, recording.data() + index * 4, 2);
    return int(uint16_t(frame));
}

// A ring of `frames` frames for the render callback, frame n holding (n, name)
// as 16-bit integers, which an S16 stream plays unchanged.
quavel_ring* namedRing(int frames, int16_t name) {
    quavel_ring* ring = quavel_ring_create(uint32_t(frames), 2);
    std::vector<int32_t> samples(size_t(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        samples[size_t(n) * 2] = int32_t(int16_t(n)) * 65536;
        samples[size_t(n) * 2 + 1] = int32_t(name) * 65536;
    }
    quavel_ring_write_int(ring, samples.data(), uint32_t(frames));
    return ring;
}

// A render callback over namedRing(frames, name), its ring its own.
struct NamedRender {
    quavel_rt* rt = quavel_rt_create();
    quavel_ring* ring;
    NamedRender(int frames, int16_t name) : ring(namedRing(frames, name)) {
        quavel_rt_set_ring(rt, ring);
        quavel_rt_set_active(rt, 1);
    }
    ~NamedRender() {
        quavel_rt_set_ring(rt, nullptr);
        quavel_ring_destroy(ring);
        quavel_rt_destroy(rt);
    }
    NamedRender(const NamedRender&) = delete;
    NamedRender& operator=(const NamedRender&) = delete;
};

// Configures `unit` on the system's `default` at the sink's own rate (its
// frames are the stream's) in 16 bits, and starts it.
bool startsOnDefault(OutputUnit& unit) {
    if (!DeviceLayer::setNominalRate(deviceIdForUid("default"), 44100)) return false;
    OutputOptions options;
    options.sourceBits = 16;
    unit.configure(deviceIdForUid("default"), 44100, 2, options);
    unit.start();
    return unit.isRunning();
}

// A private sound server whose `out` sink, the system's default, is recorded.
struct RecordedServer {
    std::string dir;
    PipeSinkRecording recorder;
    PrivatePulse pulse;
    explicit RecordedServer(const std::string& name, SinkKind kind = SinkKind::pipe)
        : dir(makeTempDir(name)), recorder(dir, {}, kind), pulse({recorder.sinkCommand("out")}) {}
    // Once the server is ready; `throughAlsa`: the system's `default` reaches
    // the sink through ALSA's plug, a chain played through ALSA, where the
    // bare plugin is played over the server's own protocol.
    void start(bool throughAlsa = false) {
        if (throughAlsa)
            writePcmDevice("!default", "type plug\n  slave.pcm { type pulse server \"" + pulse.server() + "\" device \"out\" }");
        else
            writePulseDefault(pulse.server(), "out");
        recorder.start(pulse.server());
    }
};

// Runs `work` on a thread that comes late to run whenever it waited, as a
// busy machine keeps a thread of ordinary priority waiting: it runs at the
// least priority on one processor, beside a thread that spins there until
// `work` returned (or `spinSeconds` after it began).
void runStarved(const std::function<void()>& work, double spinSeconds = 1.0) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    std::atomic<bool> spinning{false}, done{false};
    std::atomic<std::chrono::steady_clock::time_point> began{std::chrono::steady_clock::time_point::max() - std::chrono::hours(1)};
    std::thread spinner([&] {
        ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
        spinning = true;
        // Until `work` returned, or a while after it began.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto spin = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(spinSeconds));
        while (!done.load() && std::chrono::steady_clock::now() < std::min(limit, began.load() + spin)) {
        }
    });
    std::thread starved([&] {
        ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
        const sched_param least{};
        ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &least);
        // It spends a while first, as a thread that ran its share and more.
        auto spent = [] {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        const double begun = spent();
        while (!spinning.load() || spent() - begun < 0.003) {
        }
        began = std::chrono::steady_clock::now();
        work();
        done = true;
    });
    starved.join();
    spinner.join();
}

// Waits until the recording has heard `frames` more frames of `name`, as
// counted by a NamedRender's 16-bit count, than when called.
bool heardOn(const PipeSinkRecording& recorder, int16_t name, int frames) {
    int heard = 0;
    std::optional<int> last;
    return QTest::qWaitFor(
        [&] {
            const auto now = lastHeard(recorder.soFar(), name);
            if (now && last) heard += int(uint16_t(*now - *last));
            if (now) last = now;
            return heard >= frames;
        },
        20000);
}

CoreConfig onDefault() {
    CoreConfig cfg;
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == "default") cfg.device = d;
    return cfg;
}

}  // namespace

TEST(ClockedDevice, ATracksLastFrameIsHeardBeforeAChangeOfRateAndAtTheQueuesEnd) {
    const std::string dir = makeTempDir("clocked");
    // The sink runs at 44.1 kHz in 16 bits: the 44.1 kHz files reach it unchanged.
    PipeSinkRecording recorder(dir);
    PrivatePulse pulse({recorder.sinkCommand("out")});
    QUAVEL_NEED_PULSE(pulse);
    writePulseDefault(pulse.server(), "out");
    recorder.start();
    constexpr int kFrames = 11025;  // a quarter of a second at 44.1 kHz
    // The 48 kHz file is converted by the server: its name is negative, so no
    // value on the way to it or from it (ringing included) names another file.
    constexpr int16_t kFirst = 1000, kBetween = -2000, kLast = 3000;
    constexpr int kBetweenFrames = 4800;
    // The server's converter rings where the 48 kHz file ends: its last few
    // frames reach the sink with no exact name, within half a millisecond.
    constexpr int kConverterReach = 24;
    const std::vector<Track> queue = {trackAt(counterWav(dir, "a.wav", 44100, kFrames, kFirst), 1),
                                      trackAt(counterWav(dir, "b.wav", 48000, kBetweenFrames, kBetween), 2),
                                      trackAt(counterWav(dir, "c.wav", 44100, kFrames, kLast), 3)};

    CoreConfig cfg = onDefault();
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
    const std::string recording = recorder.stop();
    const auto first = heardFrames(recording, kFirst);
    const auto last = heardFrames(recording, kLast);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    // Each file is heard to its last frame, none missing on the way (a sound
    // server may skip a stream's first few milliseconds as it joins its sink).
    EXPECT_EQ(first.back(), kFrames - 1);
    EXPECT_TRUE(unbroken(first));
    EXPECT_EQ(dropOuts(recording, kFirst), 0);
    EXPECT_EQ(last.back(), kFrames - 1);
    EXPECT_TRUE(unbroken(last));
    EXPECT_EQ(dropOuts(recording, kLast), 0);
    const auto between = heardFrames(recording, kBetween);
    ASSERT_FALSE(between.empty());
    EXPECT_GE(between.back(), kBetweenFrames - 1 - kConverterReach) << "the 48 kHz file's end";
}

TEST(ClockedDevice, AFrozenProcessPlaysOnFromWhereTheSoundStopped) {
    const std::string dir = makeTempDir("frozen");
    PipeSinkRecording recorder(dir);
    PrivatePulse pulse({recorder.sinkCommand("out")});
    QUAVEL_NEED_PULSE(pulse);
    writePulseDefault(pulse.server(), "out");
    recorder.start();
    constexpr int kFrames = 88200;  // two seconds
    constexpr int16_t kName = 1234;
    const std::vector<Track> queue = {trackAt(counterWav(dir, "a.wav", 44100, kFrames, kName), 1)};

    const CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setQueue(queue);
        core.send(CoreCommand::play(0, 0));
        auto heardPast = [&](double seconds) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (auto st = core.status(); st.position < seconds; st = core.status()) {
                if (st.errorSerial != 0 || std::chrono::steady_clock::now() > limit) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return true;
        };
        // A debugger's stop, a machine swapping or a paused virtual machine:
        // the sound server plays on alone, and its stream runs dry.
        ASSERT_TRUE(heardPast(0.4));
        freezeThisProcess(4);
        ASSERT_TRUE(heardPast(0.9)) << core.status().error.value_or("");
        freezeThisProcess(10);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (core.status().playing) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "playback never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Before, the stall watch counted the frozen time as a device taking
        // nothing and stopped with "takes no audio".
        EXPECT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
    }
    const auto heard = heardFrames(recorder.stop(), kName);
    ASSERT_FALSE(heard.empty());
    // Nothing lost across either freeze but what a server skips as the stream
    // that ran dry joins its sink again, and the track heard to its end.
    EXPECT_TRUE(unbroken(heard, 2));
    EXPECT_EQ(heard.back(), int16_t(kFrames - 1));
}

// A sound server stopped where it was for longer than the stall watch (a
// suspend, a debugger, a machine swapping) is the same server when it runs
// again: while it stands the status says that playback waits for it, and once
// it takes audio again the track goes on from where the sound stopped and the
// message goes. Before, the stall watch gave the output up after 5 s: playback
// stayed stopped, with "takes no audio: choose another output".
// What a chain through ALSA's plugin may take after its server stopped.
constexpr double kTrickleSeconds = 1.5;

void playsOnAfterTheServerStood(double seconds, bool throughAlsa, double stallSeconds = limits::kOutputStallSeconds,
                                SinkKind sink = SinkKind::pipe) {
    SCOPED_TRACE("server stopped for " + std::to_string(seconds) + " s" + (throughAlsa ? ", through ALSA" : "") +
                 (sink == SinkKind::null ? ", a null sink" : ""));
    RecordedServer server("stood", sink);
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(throughAlsa);
    constexpr int kRate = 44100;
    constexpr int kFrames = kRate * 7;
    constexpr int16_t kName = 2468;
    const std::vector<Track> queue = {trackAt(counterWav(server.dir, "a.wav", kRate, kFrames, kName), 1)};
    const std::string waiting = "La salida «default» no recibe audio. Quavel la espera y seguirá sola cuando vuelva.";

    const CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    size_t ahead = 0;  // frames a null sink's monitor may miss
    {
        PlaybackCore::Services services;
        services.outputStallSeconds = stallSeconds;
        PlaybackCore core(std::move(services));
        core.setConfig(cfg);
        core.setQueue(queue);
        core.send(CoreCommand::play(0, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return core.status().position > 1.0 || core.status().errorSerial != 0; }, 20000));
        ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        const double stoodAt = core.status().position;
        if (sink == SinkKind::null) ahead = rendersAhead(server.pulse, kRate);
        server.pulse.freeze(true);
        const auto frozenAt = std::chrono::steady_clock::now();
        const auto until = frozenAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(seconds));
        bool said = false;
        (void)QTest::qWaitFor(
            [&] {
                const CoreStatus st = core.status();
                said = said || st.error == waiting;
                return std::chrono::steady_clock::now() >= until;
            },
            int(seconds * 1000) + 1000);
        server.pulse.freeze(false);
        // A stop as long as the stall watch may end before the watch speaks.
        // Through ALSA the server's plugin takes a period now and then for
        // a second or more after the server stopped (its clock runs on), and
        // the watch judges such a trickle over whole stretches of its span:
        // it speaks within the span after the trickle, or 1.75 spans.
        if (seconds > stallSeconds + kTrickleSeconds + 0.5) {
            EXPECT_TRUE(said) << core.status().error.value_or("no message");
        }
        // Played on to the track's end, the message gone. The sink renders the
        // time the server stood at once as it runs again: after a stand shorter
        // than what is left of the track the rest plays at the sink's pace, and
        // the message goes while it plays; after a longer one the track may
        // end in that one go, and the message goes with it.
        bool goneAgain = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const CoreStatus st = core.status();
                goneAgain = goneAgain || (st.playing && !st.error);
                return !st.index;  // nothing loaded: the queue ended
            },
            20000))
            << "playback never ended";
        if (seconds + 1.0 < double(kFrames) / kRate - stoodAt) {
            EXPECT_TRUE(goneAgain);
        }
        EXPECT_FALSE(core.status().error) << core.status().error.value_or("");
    }
    const std::string recording = server.recorder.stop();
    const auto heard = heardFrames(recording, kName);
    ASSERT_FALSE(heard.empty());
    // Nothing lost but what a server skips as the stream that ran dry joins
    // its sink again; on a null sink, but what its monitor misses of that.
    if (sink == SinkKind::null)
        EXPECT_TRUE(lostNone(recording, kName, ahead));
    else
        EXPECT_TRUE(unbroken(heard, 2));
    EXPECT_EQ(heard.back(), int16_t(kFrames - 1));
}

// A stand past what the watch takes to speak on either route.
TEST(ClockedDevice, AServerStoppedLongerThanTheStallWatchPlaysOnFromWhereItStood) {
    for (const bool throughAlsa : {false, true}) playsOnAfterTheServerStood(4.5, throughAlsa, 2);
}

// The same by the server's protocol on a sink that renders ahead and takes
// back what is written over it (a null sink, recorded from its monitor).
// Once the server runs again its sink renders the time it stood at once, the
// stream dry for most of it. Before, each write that followed the one ending
// the dry spell took back music the sink had rendered before the silence,
// which was lost.
TEST(ClockedDevice, AServerStoppedLongerThanTheStallWatchPlaysOnFromWhereItStoodOnASinkThatRewinds) {
    playsOnAfterTheServerStood(4.5, false, 2, SinkKind::null);
}

// The stops of 5, 10 and 30 s, for a run by hand (--gtest_also_run_disabled_tests).
TEST(ClockedDevice, DISABLED_AServerStoppedFiveTenAndThirtySecondsPlaysOnFromWhereItStood) {
    for (const double seconds : {5.0, 10.0, 30.0})
        for (const bool throughAlsa : {false, true}) playsOnAfterTheServerStood(seconds, throughAlsa);
}

// Next, Previous, a seek or a first Play pressed `into` seconds into a stand
// of the sound server of `stand` seconds (stopped where it was): while it
// stands the status says that the output is waited for, and once it runs
// again the entry asked plays from the place asked. Before, a command whose
// open (or the seek's start) met the stopped server for longer than the open
// is waited for stopped playback for good: "Can't open the output ...
// snd_pcm_open: Connection timed out", "Could not start the output".
enum class Pressed { next, previous, seek, firstPlay };

void pressedIntoAStand(Pressed pressed, double into, double stand, bool throughAlsa) {
    const char* names[] = {"Next", "Previous", "seek", "first Play"};
    SCOPED_TRACE(std::string(names[int(pressed)]) + " " + std::to_string(into) + " s into a stand of " +
                 std::to_string(stand) + " s" + (throughAlsa ? ", through ALSA" : ""));
    RecordedServer server("pressed");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(throughAlsa);
    constexpr int kRate = 44100;
    constexpr int kFrames = kRate * 8;
    constexpr int16_t kFirst = 1357, kSecond = 2468;
    const std::vector<Track> queue = {trackAt(counterWav(server.dir, "a.wav", kRate, kFrames, kFirst), 1),
                                      trackAt(counterWav(server.dir, "b.wav", kRate, kFrames, kSecond), 2)};
    // The entry asked, and its frame (16-bit count) heard first once the server runs.
    constexpr double kSeekTo = 4.0;
    const int16_t asked = pressed == Pressed::next ? kSecond : kFirst;
    const int from = pressed == Pressed::seek || pressed == Pressed::firstPlay ? int(kSeekTo * kRate) : 0;

    const CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    size_t thawedAt = 0;
    {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setQueue(queue);
        if (pressed != Pressed::firstPlay) {
            core.send(CoreCommand::play(pressed == Pressed::previous ? 1 : 0, 0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return core.status().position > 1.0 || core.status().errorSerial != 0; }, 20000));
            ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        }
        server.pulse.freeze(true);
        const auto frozenAt = std::chrono::steady_clock::now();
        auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - frozenAt).count(); };
        (void)QTest::qWaitFor([&] { return since() >= into; }, int(into * 1000) + 1000);
        switch (pressed) {
        case Pressed::next: core.send(CoreCommand::play(1, 0)); break;
        case Pressed::previous: core.send(CoreCommand::play(0, 0)); break;
        case Pressed::seek: core.send(CoreCommand::seek(kSeekTo)); break;
        case Pressed::firstPlay: core.send(CoreCommand::play(0, kSeekTo)); break;
        }
        const auto pressedAt = std::chrono::steady_clock::now();
        // Meanwhile the status says that the output is waited for: from a moment after the press.
        bool said = false, stopped = false;
        std::optional<double> unsaid, gapFrom;  // since when the status said nothing of the wait
        std::string last;
        (void)QTest::qWaitFor(
            [&] {
                const CoreStatus st = core.status();
                const bool settled = std::chrono::steady_clock::now() - pressedAt > std::chrono::milliseconds(500);
                // A moment between a call given up and the wait it starts is
                // no gap a look every tick of the player sees twice.
                const bool saysIt = st.awaitingDevice || (st.error && st.error->find("Quavel la espera") != std::string::npos);
                if (!settled || saysIt)
                    gapFrom.reset();
                else if (!gapFrom)
                    gapFrom = since();
                else if (since() - *gapFrom > 0.1 && !unsaid)
                    unsaid = *gapFrom;
                said = said || (st.error && st.error->find("Quavel la espera") != std::string::npos);
                stopped = stopped || (st.error && st.error->find("Quavel la espera") == std::string::npos);
                if (st.error) last = *st.error;
                return since() >= stand;
            },
            int(stand * 1000) + 1000);
        thawedAt = server.recorder.size();
        server.pulse.freeze(false);
        EXPECT_FALSE(unsaid) << "the wait went unsaid from " << *unsaid << " s into the stand";
        EXPECT_FALSE(stopped) << last;
        if (stand - into > limits::kDeviceOpenSeconds + 0.5) {
            EXPECT_TRUE(said) << last;
        }
        // Playback goes on by itself, the message gone.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const CoreStatus st = core.status();
                return st.playing && !st.awaitingDevice && !st.error &&
                       st.index == (asked == kFirst ? 0 : 1) && st.position > double(from) / kRate + 1.5;
            },
            20000))
            << core.status().error.value_or("no message");
    }
    // What the sink played after the server ran again: the entry asked from the
    // place asked (a server may first render a moment of what it held before).
    const auto heard = heardFrames(server.recorder.stop().substr(thawedAt), asked);
    ASSERT_FALSE(heard.empty());
    size_t run = 0;
    for (size_t i = 1; i < heard.size(); ++i)
        if (int16_t(heard[i] - heard[i - 1]) != 1) run = i;
    EXPECT_LE(std::abs(int16_t(heard[run] - int16_t(from))), kRate / 20) << heard[run] << " heard first, " << from
                                                                          << " asked";
    EXPECT_GE(heard.size() - run, size_t(kRate));
}

// A stand past the open's wait, each command once, on the two routes.
TEST(ClockedDevice, ACommandPressedIntoAStandOfTheServerPlaysTheEntryAskedFromThePlaceAskedWhenItRuns) {
    const double stand = limits::kDeviceOpenSeconds + 1.5;
    pressedIntoAStand(Pressed::next, 0.3, stand, false);
    pressedIntoAStand(Pressed::seek, 0.3, stand, true);
    pressedIntoAStand(Pressed::previous, 0.3, stand, true);
    pressedIntoAStand(Pressed::firstPlay, 0.3, stand, false);
}

// Pressed once the stall watch has found the server silent, through ALSA,
// and the open given up before the server runs again: it plays on all the
// same. Before, the output stayed marked as not answering once its stream was
// gone, and the wait never ended.
TEST(ClockedDevice, ACommandPressedAfterTheServerWasFoundSilentPlaysOnWhenItRunsThroughAlsa) {
    pressedIntoAStand(Pressed::next, 1.0, limits::kDeviceOpenSeconds + 2.5, true);
}

// Every command 0.3 and 6 s into stands of 8 and 20 s, on the two routes,
// for a run by hand (--gtest_also_run_disabled_tests, a case at a time with
// --gtest_filter).
struct PressedCase {
    Pressed pressed;
    double into;
    double stand;
    bool throughAlsa;
};

class PressedIntoAStand : public ::testing::TestWithParam<PressedCase> {};

TEST_P(PressedIntoAStand, DISABLED_PlaysOnWhenTheServerRuns) {
    const PressedCase c = GetParam();
    pressedIntoAStand(c.pressed, c.into, c.stand, c.throughAlsa);
}

std::vector<PressedCase> everyPress() {
    std::vector<PressedCase> cases;
    for (const bool throughAlsa : {false, true})
        for (const double stand : {8.0, 20.0})
            for (const double into : {0.3, 6.0})
                for (const Pressed pressed : {Pressed::next, Pressed::previous, Pressed::seek, Pressed::firstPlay})
                    cases.push_back({pressed, into, stand, throughAlsa});
    return cases;
}

std::string pressedName(const ::testing::TestParamInfo<PressedCase>& info) {
    const char* names[] = {"Next", "Previous", "Seek", "FirstPlay"};
    const PressedCase& c = info.param;
    return std::string(names[int(c.pressed)]) + "_" + std::to_string(int(c.into * 1000)) + "msInto" +
           std::to_string(int(c.stand)) + "s_" + (c.throughAlsa ? "Alsa" : "Server");
}

INSTANTIATE_TEST_SUITE_P(ClockedDevice, PressedIntoAStand, ::testing::ValuesIn(everyPress()), pressedName);

// Paused (its stream held, silence heard), the sound server went away and
// came back: Play opens the output afresh and the track goes on from the
// position shown, where the stream held across the pause failed, nothing was
// heard for the stall watch's seconds and "takes no audio" followed. Paused
// again and the server gone for good, Play says the output cannot be opened;
// once it is back, Play plays and that error goes as sound goes, where it
// stayed while playing.
TEST(ClockedDevice, AServerLostWhilePausedIsOpenedAfreshAtPlayAndPlaysOnFromThePosition) {
    PipeSinkRecording before(makeTempDir("lostbefore"));
    PipeSinkRecording after(makeTempDir("lostafter"));
    PrivatePulse pulse({before.sinkCommand("out")});
    QUAVEL_NEED_PULSE(pulse);
    writePulseDefault(pulse.server(), "out");
    before.start();
    constexpr int kRate = 44100;
    constexpr int16_t kName = 2345;
    const std::vector<Track> queue = {trackAt(counterWav(makeTempDir("lost"), "a.wav", kRate, kRate * 30, kName), 1)};

    const CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    PlaybackCore core;
    core.setConfig(cfg);
    core.setQueue(queue);
    auto waitFor = [&](const std::function<bool(const CoreStatus&)>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (auto st = core.status(); !done(st); st = core.status()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    auto playingPast = [&](double seconds) {
        return waitFor([&](const CoreStatus& st) { return st.errorSerial != 0 || (st.playing && st.position > seconds); });
    };
    // Paused, and the sink's last tenth of a second silent.
    auto pauseTillSilent = [&](const PipeSinkRecording& sink) {
        core.send(CoreCommand::pause(true));
        return waitFor([&](const CoreStatus& st) {
            const std::string heard = sink.soFar();
            constexpr size_t kTail = kRate / 10 * 4;
            return st.paused && heard.size() > kTail &&
                   heard.find_first_not_of('\0', heard.size() - kTail) == std::string::npos;
        });
    };
    core.send(CoreCommand::play(0, 0));
    ASSERT_TRUE(playingPast(1.0));
    ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
    ASSERT_TRUE(pauseTillSilent(before));

    // Heard on `sink` from the frame at the position shown (the count wraps at 16 bits).
    auto heardFromShown = [&](const PipeSinkRecording& sink, double shown, int joins) {
        const auto heard = heardFrames(sink.soFar(), kName);
        ASSERT_FALSE(heard.empty());
        EXPECT_LE(std::abs(int16_t(heard.front() - int(std::lround(shown * kRate)))), kRate / 20)
            << heard.front() << " heard first, " << shown << " s shown";
        EXPECT_TRUE(unbroken(heard, joins));
    };
    pulse.restart({after.sinkCommand("out")});
    ASSERT_TRUE(pulse.ready()) << pulse.why();
    after.start();
    const double shown = core.status().position;
    core.send(CoreCommand::pause(false));
    ASSERT_TRUE(playingPast(shown + 1.0));
    EXPECT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
    heardFromShown(after, shown, 1);

    ASSERT_TRUE(pauseTillSilent(after));
    pulse.kill();
    core.send(CoreCommand::pause(false));
    ASSERT_TRUE(waitFor([](const CoreStatus& st) { return st.errorSerial != 0 && !st.playing; }));
    const std::string error = core.status().error.value_or("");
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "No se puede abrir la salida «default»: elige otra salida en Ruta de señal ▸ Salida");

    // Judged on a sink paced as a device is: a null sink renders ahead in
    // blocks of up to its latency, and its clock is nothing anyone hears.
    PipeSinkRecording again(makeTempDir("lostagain"));
    pulse.restart({again.sinkCommand("out")});
    ASSERT_TRUE(pulse.ready()) << pulse.why();
    again.start();
    const CoreStatus stopped = core.status();
    ASSERT_TRUE(stopped.index);
    core.send(CoreCommand::play(*stopped.index, stopped.position));
    EXPECT_TRUE(waitFor([&](const CoreStatus& st) {
        return st.playing && st.position > stopped.position + 1.0 && !st.error;
    })) << core.status().error.value_or("");
    heardFromShown(again, stopped.position, 0);
}

// A stop drops what the device holds at once, whether it plays or plays out
// a stream's end (which plays out inside the output thread's loop: it was one
// blocking drain the stop joined, and the rest of the device's queue played
// after Stop). With the server frozen, the stop does not wait for it beyond
// the drop's own moment (it waited a second for the drop while playing), and
// nothing more of the stream is heard once the server goes on. The server is
// first stopped a moment, which deepens the stream's queue, so that much is
// left to drop. What is heard is judged on the sink's clock from the moment
// the stop was called: the sink's reader (beside `stress-ng --cpu 8`, 0.4 s)
// and the thread that calls the stop come late under load.
TEST(ClockedDevice, AStopSilencesTheStreamAtOnceWhetherItPlaysOrPlaysOutItsEnd) {
    for (const bool atTheEnd : {true, false}) {
        for (const bool frozen : {false, true}) {
            for (int attempt = 1;; ++attempt) {
                SCOPED_TRACE(std::string(atTheEnd ? "playing out its end" : "playing") +
                             (frozen ? ", server frozen" : ", server answering"));
                RecordedServer server("drainstop");
                QUAVEL_NEED_PULSE(server.pulse);
                server.start();
                PipeSinkRecording& recorder = server.recorder;
                constexpr int kFrames = 88200;  // two seconds
                constexpr int16_t kName = 2345;
                constexpr int kMargin = 3528;   // 0.08 s: the server's answer to the drop, the sink's own fragment
                // Frames from one count heard to another (16-bit counts).
                auto between = [](int from, int to) { return int(uint16_t(to - from)); };
                auto heardNow = [&] { return lastHeard(recorder.soFar(), kName); };
                auto heardPast = [&](int frames) {
                    const int from = heardNow().value_or(0);
                    return QTest::qWaitFor([&] { return between(from, heardNow().value_or(from)) >= frames && heardNow(); },
                                           20000);
                };
                // When the stop was asked for, and when the server went on after it.
                std::chrono::steady_clock::time_point asked, letGo;
                {
                    NamedRender render(kFrames, kName);
                    quavel_rt* rt = render.rt;
                    // The stream's end is met as the engine meets it, at the
                    // output's period that took its last frame, not when this
                    // thread, late under load, comes to see it: the device
                    // then still holds its whole queue.
                    std::atomic<int> finished{-1};
                    OutputUnit unit(rt);
                    if (atTheEnd)
                        unit.onPeriodWritten([&] {
                            if (finished.load() < 0 && quavel_rt_frames_rendered(rt) >= uint64_t(kFrames))
                                finished = unit.finish() ? 1 : 0;
                        });
                    ASSERT_TRUE(startsOnDefault(unit));
                    // A server that takes nothing for a while has its stream kept full.
                    ASSERT_TRUE(heardPast(8820));
                    server.pulse.freeze(true);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return unit.depthFrames() == unit.info().bufferFrames; }, 10000));
                    server.pulse.freeze(false);
                    if (atTheEnd) {
                        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load() >= 0; }, 20000));
                        ASSERT_EQ(finished.load(), 0);  // the device plays out what it holds
                    }
                    // A period on; under load the test may come to it once the end played
                    // out: the round runs again.
                    const bool on = heardPast(1764);
                    if (!on && atTheEnd && attempt < 6) continue;
                    ASSERT_TRUE(on);
                    if (frozen) server.pulse.freeze(true);
                    double seconds = 0;
                    auto stopped = std::async(std::launch::async, [&] {
                        asked = std::chrono::steady_clock::now();
                        unit.stop();
                        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
                    });
                    const bool returned = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                    server.pulse.freeze(false);
                    letGo = std::chrono::steady_clock::now();
                    stopped.get();
                    EXPECT_TRUE(returned);  // while the server stayed frozen
                    // Not the second a drop is otherwise given.
                    if (frozen) { EXPECT_LT(seconds, 0.5 * AlsaPcm::kCallSeconds); }
                    // A stream given up closes once the server answers; the next start plays again.
                    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
                    // (Frames of another name: they are not the stopped stream's.)
                    quavel_ring* next = namedRing(kFrames, int16_t(kName + 1));
                    quavel_rt_set_ring(rt, next);
                    unit.start();
                    EXPECT_TRUE(unit.isRunning());
                    unit.stop();
                    quavel_rt_set_ring(rt, render.ring);
                    quavel_ring_destroy(next);
                }
                // The sink plays on (silence) for a quarter of a second after the stop.
                const size_t recorded = recorder.soFar().size();
                ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.soFar().size() > recorded + 44100; }, 20000));
                // The stream as the sink played it on its clock (its reader
                // comes late under load): its frame at the stop, and the
                // index of its last.
                const std::string recording = recorder.stop();
                const auto stoppedAt = recorder.frameAt(asked), wentOn = recorder.frameAt(letGo);
                ASSERT_TRUE(stoppedAt && wentOn);
                const auto atStop = lastIndexOf(recording, kName, *stoppedAt);
                const auto last = lastIndexOf(recording, kName);
                ASSERT_TRUE(atStop && last);
                const int heardAtStop = countAt(recording, *atStop);
                // Under load the test itself may come late to the stop, with less left
                // than the round needs: the round runs again.
                if (atTheEnd && between(heardAtStop, kFrames - 1) < 2 * kMargin && attempt < 6) continue;
                if (atTheEnd) { EXPECT_GE(between(heardAtStop, kFrames - 1), 2 * kMargin) << "what the device held at the stop"; }
                // A sink let go on first plays the time it stood still, before its
                // server reads the drop.
                EXPECT_LE(double(*last) - (frozen ? *wentOn : *stoppedAt), kMargin) << "frames heard after the stop";
                break;
            }
        }
    }
    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
}

// A stop silences the stream at once though the thread that asked for it
// comes late to run again, as a busy machine keeps the player's threads
// waiting: the output thread drops what the device holds. Before, the
// asking thread dropped it once it had joined the output thread, and beside
// `stress-ng --cpu 8` (load 45-70) it came to that 50-250 ms late, on a
// thread of its own that started as late, while the device played on.
TEST(ClockedDevice, AStopSilencesTheStreamThoughTheThreadThatAskedForItComesLateToRun) {
    RecordedServer server("latestop");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    PipeSinkRecording& recorder = server.recorder;
    constexpr int kRate = 44100;
    constexpr int16_t kName = 4567;
    constexpr int kMargin = 3528;  // 0.08 s: the server's answer to the drop, the sink's own fragment
    std::chrono::steady_clock::time_point asked;
    {
        NamedRender render(kRate * 4, kName);
        OutputUnit unit(render.rt);
        ASSERT_TRUE(startsOnDefault(unit));
        // A server that took nothing for a while has its stream kept full
        // (a third of a second), which plays on once it goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastIndexOf(recorder.soFar(), kName).has_value(); }, 20000));
        server.pulse.freeze(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return unit.depthFrames() == unit.info().bufferFrames; }, 10000));
        server.pulse.freeze(false);
        const auto let = std::chrono::steady_clock::now();
        // Once the stream plays again, past what the server played at once for
        // the time it stood still: the recording's last tenth of a second is
        // the stream's, beyond what the sink played by its clock since.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::string heard = recorder.soFar();
                const auto since = recorder.frameAt(let);
                const size_t frames = heard.size() / 4;
                if (!since || double(frames) < *since + kRate / 5.0) return false;
                const std::vector<int> tail = heardFrames(heard.substr((frames - kRate / 10) * 4), kName);
                const auto rendered = int64_t(quavel_rt_frames_rendered(render.rt));
                return tail.size() == size_t(kRate / 10) && rendered - unit.heardFrame(rendered) >= kRate / 4;
            },
            20000));
        runStarved([&] {
            asked = std::chrono::steady_clock::now();
            unit.stop();
        });
        EXPECT_FALSE(unit.deviceError());
    }
    const std::string recording = recorder.stop();
    const auto stoppedAt = recorder.frameAt(asked);
    const auto last = lastIndexOf(recording, kName);
    ASSERT_TRUE(stoppedAt && last);
    EXPECT_LE(double(*last) - *stoppedAt, kMargin) << "frames heard after the stop";
}

// A stream's end played out while its server stands still a moment (frozen,
// as a busy machine or a debugger stops it): once let go, the server plays at
// once what it held and runs dry, then waits for its prebuffer again. The
// last frames are heard, the stream is kept for the next start, and no call
// to the server is left under way. Before, the output thread handed the rest
// to the server's own drain on a thread of its own, which blocked there for
// as long as it played, and the stream was given up to it.
TEST(ClockedDevice, AStreamsEndPlaysOutThroughAServerThatStoodStillWithoutACallLeftToIt) {
    for (const double still : {0.2, 0.5}) {
        SCOPED_TRACE("server still for " + std::to_string(still) + " s");
        RecordedServer server("standstill");
        QUAVEL_NEED_PULSE(server.pulse);
        server.start();
        constexpr int kFrames = 22050;  // half a second
        constexpr int16_t kName = 3456;
        {
            NamedRender render(kFrames, kName);
            quavel_rt* rt = render.rt;
            OutputUnit unit(rt);
            ASSERT_TRUE(startsOnDefault(unit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return quavel_rt_frames_rendered(rt) >= uint64_t(kFrames); }, 20000));
            ASSERT_FALSE(unit.finish());  // the device plays out what it holds
            server.pulse.freeze(true);
            const auto frozenAt = std::chrono::steady_clock::now();
            (void)QTest::qWaitFor(
                [&] { return std::chrono::steady_clock::now() - frozenAt >= std::chrono::duration<double>(still); }, 10000);
            server.pulse.freeze(false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return unit.finish(); }, 20000));
            EXPECT_TRUE(unit.isInitialized()) << "the stream was given up";
            EXPECT_EQ(AlsaPcm::callsOf("default").underWay(), 0u) << "a call to the server left under way";
            const auto last = [&] { return lastHeard(server.recorder.soFar(), kName); };
            EXPECT_TRUE(QTest::qWaitFor([&] { return last() == kFrames - 1; }, 10000)) << last().value_or(-1);
        }
        EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
    }
}

// A stream's end played out is kept for the next start though the thread
// that waits for it comes late to run, as a busy machine keeps the player's
// threads waiting. Before, that thread readied the stream with a call to the
// server it gave a tenth of a second, the time a stop is given, counted from
// when its own call thread came to run: beside `stress-ng --cpu 8` (load 30-40)
// the call took 3-101 ms, and the stream was given up now and then.
TEST(ClockedDevice, AStreamsEndIsKeptForTheNextStartThoughTheThreadThatWaitsForItComesLateToRun) {
    RecordedServer server("latefinish");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    constexpr int kFrames = 22050;  // half a second
    constexpr int16_t kName = 5678;
    {
        NamedRender render(kFrames, kName);
        OutputUnit unit(render.rt);
        ASSERT_TRUE(startsOnDefault(unit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return quavel_rt_frames_rendered(render.rt) >= uint64_t(kFrames); }, 20000));
        ASSERT_FALSE(unit.finish());  // the device plays out what it holds
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastHeard(server.recorder.soFar(), kName) == kFrames - 1; }, 20000));
        bool finished = false;
        runStarved([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!finished && std::chrono::steady_clock::now() < limit) finished = unit.finish();
        }, 3.0);
        ASSERT_TRUE(finished);
        EXPECT_TRUE(unit.isInitialized()) << "the stream was given up";
        EXPECT_EQ(AlsaPcm::callsOf("default").underWay(), 0u) << "a call to the server left under way";
        EXPECT_FALSE(unit.deviceError());
    }
    EXPECT_EQ(AlsaPcm::callsOf("default").drain(20), 0u);
}

// Through ALSA's plug each prepare (a drop's, a recovery's) opens a new stream
// on the server, whose prebuffer (what the server waits for before it plays,
// and again after the stream ran dry) follows the start threshold: a stream
// that ran dry plays again once it holds a period, on the first stream as
// after a drop. (It waited for the whole buffer, which a stream kept a few
// periods ahead does not hold: silent until it was deepened, after a seek.)
TEST(ClockedDevice, AStreamDroppedThroughAlsaPlaysAgainOnceItHoldsAPeriodAfterItRanDry) {
    RecordedServer server("prebuffer");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(true);
    constexpr int kRate = 44100;
    AlsaPcm pcm = AlsaPcm::open("default", false);
    ASSERT_TRUE(pcm);
    const PcmSetup setup = pcm.configure({PcmFormat::S16_LE}, 2, kRate, 0.04, 8);
    const auto period = long(setup.periodFrames);
    ASSERT_GE(long(setup.bufferFrames), 4 * period);
    auto heardAll = [&](int16_t name, long frames) {
        return QTest::qWaitFor([&] { return long(heardFrames(server.recorder.soFar(), name).size()) >= frames; }, 3000);
    };
    auto write = [&](int16_t name, long frames) {
        std::vector<int16_t> samples;
        for (long n = 0; n < frames; ++n) samples.insert(samples.end(), {int16_t(n), name});
        for (long at = 0; at < frames;) {
            long n = pcm.write(samples.data() + at * 2, static_cast<unsigned long>(frames - at));
            if (n == -EPIPE) n = pcm.recover(int(n));  // it ran dry: ready again, as the output does
            if (n == -EAGAIN) n = pcm.waitForRoom(100) >= 0 ? 0 : -EIO;
            if (n < 0) return false;
            at += n;
        }
        return true;
    };
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "after a drop" : "the first stream");
        const int16_t first = dropped ? 103 : 101, next = int16_t(first + 1);
        if (dropped) {
            ASSERT_TRUE(pcm.drop(true));
        }
        ASSERT_TRUE(write(first, 3 * period));
        ASSERT_EQ(pcm.start(), 0);
        ASSERT_TRUE(heardAll(first, 3 * period)) << "the stream's start not heard";
        // Played out: the server ran dry. Two periods, less than the buffer.
        ASSERT_TRUE(write(next, 2 * period));
        EXPECT_TRUE(heardAll(next, 2 * period)) << "two periods written after the stream ran dry not heard";
    }
}

// A sound server's main thread answers its clients and carries their streams
// to its sinks, whose own threads play on meanwhile; a busy machine reaches
// it late now and then (beside `stress-ng --cpu 8` its answers came 40-120 ms
// late, the sink's thread on time). A stream kept shallow is written as the
// server's clock counts what it played, so that what was written waits at the
// server when that thread comes back, and a server that answered late is kept
// as far ahead as it was late: after the first such hold, none runs it dry.
// Written on the server's answers alone, 4 to 11 of 12 holds of 80 ms did.
TEST(ClockedDevice, AStreamPlaysOnWhileTheServersMainThreadComesLate) {
    RecordedServer server("late");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    PipeSinkRecording& recorder = server.recorder;
    constexpr int kRate = 44100;
    constexpr int16_t kName = 1234;
    constexpr int kHolds = 12;
    constexpr double kHeld = 0.08;  // seconds
    size_t learnt = 0;  // bytes of the recording up to a while after the first hold
    auto heardPast = [&](int frames) { return heardOn(recorder, kName, frames); };
    {
        NamedRender render(kRate * (kHolds + 4) / 2, kName);
        OutputUnit unit(render.rt);
        ASSERT_TRUE(startsOnDefault(unit));
        ASSERT_TRUE(heardPast(kRate / 2));
        for (int i = 0; i < kHolds; ++i) {
            ASSERT_TRUE(server.pulse.holdMainThread(kHeld)) << "the server's main thread could not be held";
            ASSERT_TRUE(heardPast(kRate / 4)) << "after hold " << i;
            if (i == 0) learnt = recorder.soFar().size();
        }
        unit.stop();
        EXPECT_FALSE(unit.deviceError());
    }
    const std::string recording = recorder.stop();
    EXPECT_EQ(dropOuts(recording.substr(learnt), kName), 0);
}

// A busy machine keeps its ordinary threads waiting: here a real-time thread
// below the output's own spins for a second and a half on the one processor
// this process runs on. The stream plays on: every thread that carries it to
// the server runs at the output's priority. Before, the client library's own
// thread, which sends what is written and hears the server ask for more,
// waited the whole time, and the server ran dry for a second.
TEST(ClockedDevice, AStreamPlaysOnWhileTheMachineKeepsOrdinaryThreadsWaiting) {
    // Where real-time scheduling is refused, neither the output nor the
    // spinner runs at a real-time priority: nothing is kept waiting, and the
    // case would pass testing nothing.
    bool realTime = false;
    std::thread([&] {
        realTime = raiseToAudioPriority();
        if (realTime) dropAudioPriority();
    }).join();
    if (!realTime) {
        if (test::underCI()) FAIL() << "real-time scheduling is refused here: the case cannot keep a thread waiting";
        GTEST_SKIP() << "real-time scheduling is refused here: the case cannot keep a thread waiting";
    }
    RecordedServer server("ordinary");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    // The spinner stands for this machine's other work, which a desktop's
    // sound server outranks: its threads run at a real-time priority of their
    // own, above the spinner's and below the output's. So do the server's
    // and the recording's here; left ordinary, they waited behind the spinner
    // whenever they ran on its processor, and the sink played silence that
    // no thread of this process caused.
    for (const pid_t process : {server.pulse.pid(), server.recorder.reader()}) {
        ASSERT_GT(process, 0);
        const sched_param serverPriority{sched_get_priority_min(SCHED_RR) + 4};
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task"))
            (void)::sched_setscheduler(pid_t(std::stol(task.path().filename().string())), SCHED_RR, &serverPriority);
    }
    constexpr int kRate = 44100;
    constexpr int16_t kName = 2468;
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed)) ++cpu;
    // Every thread of this process, those to come too, on that processor;
    // all of them where they may run, at the end.
    auto placeAll = [](const cpu_set_t& set) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ::sched_setaffinity(pid_t(std::stol(task.path().filename().string())), sizeof set, &set);
    };
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    {
        NamedRender render(kRate * 5, kName);
        OutputUnit unit(render.rt);
        ASSERT_TRUE(startsOnDefault(unit));
        ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 4));
        placeAll(one);
        bool spun = false;
        std::thread spinner([&] {
            const sched_param least{sched_get_priority_min(SCHED_FIFO)};
            if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &least) != 0) return;
            spun = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        spinner.join();
        placeAll(allowed);
        EXPECT_TRUE(spun) << "the spinner was refused its real-time priority";
        ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
        unit.stop();
        EXPECT_FALSE(unit.deviceError());
    }
    EXPECT_EQ(dropOuts(server.recorder.stop(), kName), 0);
}

// The engine and the views ask the output what it heard and whether it failed
// all the time, from threads of ordinary priority, under the locks its
// real-time thread takes too. A busy machine preempts such a thread now and
// then while it holds one, and the output thread waited as long: 85 ms beside
// `stress-ng`, once at a stream's start, which ran the server dry. Here threads
// of the least priority ask on a processor kept busy, so that one is often
// preempted holding a lock: with plain mutexes the stream ran dry 3 to 9 times
// in 8 s and the output thread's waits ran up to 1.9 s late.
TEST(ClockedDevice, AStreamPlaysOnWhileThreadsOfNoPriorityAskTheOutputWhatItHeard) {
    RecordedServer server("askers");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    constexpr int kRate = 44100;
    constexpr int16_t kName = 1234;
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int busy = -1;  // the processor the askers share with ordinary busy threads
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) busy = cpu;
    ASSERT_GE(busy, 0);
    auto onBusy = [&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(busy, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    };
    {
        NamedRender render(kRate * 6, kName);
        OutputUnit unit(render.rt);
        ASSERT_TRUE(startsOnDefault(unit));
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&] {
                onBusy();
                while (!done.load(std::memory_order_relaxed)) {
                }
            });
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                onBusy();
                const sched_param none{};
                pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
                while (!done.load(std::memory_order_relaxed)) {
                    if (i % 2 == 0)
                        (void)unit.deviceError();
                    else
                        (void)unit.heardFrame(int64_t(quavel_rt_frames_rendered(render.rt)));
                }
            });
        // Four seconds heard.
        const bool heard = QTest::qWaitFor(
            [&] { return heardFrames(server.recorder.soFar(), kName).size() > size_t(4 * kRate); },
            30000);
        done = true;
        for (auto& t : threads) t.join();
        ASSERT_TRUE(heard);
        unit.stop();
        EXPECT_FALSE(unit.deviceError());
    }
    const std::string recording = server.recorder.stop();
    EXPECT_EQ(dropOuts(recording, kName), 0);
}

// The position shown, the level meters and the scope follow the sound: the
// device's own delay (a sound server's queue and its sink's) is taken off the
// frames the render callback gave. They ran a third of a second ahead of it,
// the scope by the device's delay. Each look is judged afterwards against the
// frame the sink played at that moment on its clock (a data comparison). For
// a while after a drop-out (a busy machine) the server's own count of what it
// played is off: looks then are not judged, and the file plays again until
// enough were. With `comesLate` the server's main thread is held 60 ms in
// every 150 once half a second was shown (as a busy machine reaches it
// late), and the file plays five times.
void followsTheSound(bool comesLate) {
    RecordedServer server("heard");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    PipeSinkRecording& recorder = server.recorder;
    const std::string& dir = server.dir;
    // A second named quietly, then a loud one: the right channel names them.
    constexpr int kRate = 44100;
    constexpr int16_t kQuiet = 8, kLoud = 24000;
    std::string quiet = readFile(counterWav(dir, "q.wav", kRate, kRate * 2, kQuiet));
    for (size_t i = 44 + size_t(kRate) * 4; i + 4 <= quiet.size(); i += 4) std::memcpy(&quiet[i + 2], &kLoud, 2);
    writeFile(dir + "/ql.wav", quiet);
    constexpr double kWithin = 0.03;   // seconds: what is shown against what is heard
    constexpr double kMetered = 0.08;  // seconds: the meters take a period heard whole, at their next look
    constexpr double kSettle = 1.0;    // seconds after a drop-out not judged

    CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    cfg.autoRate = true;  // the sink's own rate: its frames are the file's
    using Clock = std::chrono::steady_clock;
    // One look at what the player shows, between two moments.
    struct Look {
        Clock::time_point before, after;
        double position = 0;
        bool loudMetered = false;
        std::optional<int> scopeEnd;  // the frame after the scope's last, when it holds the loud second's start
    };
    auto named = [](const std::string& recording, size_t index) {
        int16_t name = 0;
        std::memcpy(&name, recording.data() + index * 4 + 2, 2);
        return name == kQuiet || name == kLoud;
    };
    int compared = 0, scoped = 0;
    // The most the position (the scope) was shown ahead of the sound, or behind it.
    double ahead = 0, behind = 0, scopeAhead = 0, scopeBehind = 0;
    std::atomic<int> unheld{0};  // holds of the server that could not be made
    for (int play = 0; play < 5 && (comesLate || compared <= 50 || scoped <= 3); ++play) {
        const double from = recorder.frameAt(Clock::now()).value_or(0);
        std::vector<Look> looks;
        {
            PlaybackCore core;
            core.setConfig(cfg);
            core.setQueue({trackAt(dir + "/ql.wav", 1)});
            core.send(CoreCommand::play(0, 0));
            std::vector<float> scope(4096);
            // The holds come at intervals of their own: what they disturb is judged.
            std::atomic<bool> playing{true}, shownHalf{false};
            std::thread holder([&] {
                while (comesLate && playing) {
                    if (shownHalf && !server.pulse.holdMainThread(0.06)) ++unheld;
                    std::this_thread::sleep_for(std::chrono::milliseconds(90));
                }
            });
            const struct Joined {
                std::atomic<bool>& playing;
                std::thread& holder;
                ~Joined() {
                    playing = false;
                    holder.join();
                }
            } joined{playing, holder};
            const auto limit = Clock::now() + std::chrono::seconds(30);
            for (;;) {
                ASSERT_LT(Clock::now(), limit) << "playback never ended";
                Look look;
                look.before = Clock::now();
                const CoreStatus status = core.status();
                const std::vector<float> peaks = core.peaks(2);
                core.copyScope(scope);
                look.after = Clock::now();
                if (status.errorSerial != 0 || (!looks.empty() && !status.playing)) break;
                if (!status.playing) continue;
                look.position = status.position;
                shownHalf = shownHalf || status.position > 0.5;
                look.loudMetered = peaks.size() == 2 && peaks[1] > 0.5f;
                // Mono samples, (left + right) / 2: their sums step by one frame
                // to frame, and by the names' difference where the loud second begins.
                for (size_t k = 1; k < scope.size() && !look.scopeEnd; ++k) {
                    const long step = std::lround(double(scope[k] - scope[k - 1]) * 65536.0);
                    if (step == 1 + kLoud - kQuiet) look.scopeEnd = kRate + int(scope.size() - k);
                }
                looks.push_back(look);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the looks' interval
            }
            ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        }
        // Once the recording holds what was heard up to now.
        const double to = recorder.frameAt(Clock::now()).value_or(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return double(recorder.soFar().size() / 4) > to; }, 10000));
        const std::string recording = recorder.soFar();
        // The second of the file heard at a moment, nullopt outside it.
        auto heardAt = [&](Clock::time_point t) -> std::optional<double> {
            const auto index = recorder.frameAt(t);
            if (!index || *index < 0 || size_t(*index) * 4 + 4 > recording.size()) return std::nullopt;
            int16_t frame = 0, name = 0;
            std::memcpy(&frame, recording.data() + size_t(*index) * 4, 2);
            std::memcpy(&name, recording.data() + size_t(*index) * 4 + 2, 2);
            if (name == kQuiet) return double(uint16_t(frame)) / kRate;
            if (name == kLoud) return double(kRate + uint16_t(frame - kRate)) / kRate;
            return std::nullopt;
        };
        // Where the sound broke off within the file, and up to where it is not judged.
        std::vector<std::pair<double, double>> unsettled;
        std::optional<size_t> lastNamed;
        for (size_t i = size_t(from); i < size_t(to); ++i) {
            if (!named(recording, i)) continue;
            if (lastNamed && i > *lastNamed + 1) unsettled.emplace_back(double(*lastNamed), double(i) + kSettle * kRate);
            lastNamed = i;
        }
        auto settled = [&](const Look& look) {
            const double first = recorder.frameAt(look.before).value_or(0), last = recorder.frameAt(look.after).value_or(0);
            for (const auto& [begin, end] : unsettled)
                if (last >= begin && first < end) return false;
            return true;
        };
        bool meteredLoud = false;
        for (const Look& look : looks) {
            // What was shown was read between the two moments.
            const auto first = heardAt(look.before), last = heardAt(look.after);
            if (!first || !last) continue;
            if (look.loudMetered && !meteredLoud) {
                meteredLoud = true;
                EXPECT_GE(*last, 1.0 - kWithin) << "the meters showed the loud second before it was heard";
            }
            if (!settled(look)) continue;
            // The meters follow the same count as the position: not judged either while it settles after a drop-out.
            if (*first > 1.0 + kMetered + 0.05) { EXPECT_TRUE(meteredLoud) << "the meters missed the loud second heard at " << *first; }
            if (*first > 0.3 && *last < 1.9) {
                ++compared;
                ahead = std::max(ahead, look.position - *last);
                behind = std::max(behind, *first - look.position);
            }
            if (look.scopeEnd) {
                ++scoped;
                scopeAhead = std::max(scopeAhead, double(*look.scopeEnd) / kRate - *last);
                scopeBehind = std::max(scopeBehind, *first - double(*look.scopeEnd) / kRate);
            }
        }
        EXPECT_TRUE(meteredLoud);
    }
    EXPECT_EQ(unheld.load(), 0) << "the server's main thread could not be held";
    EXPECT_GT(compared, 50);
    EXPECT_GT(scoped, 3);
    EXPECT_LE(ahead, kWithin) << "the position shown ran ahead of the sound";
    EXPECT_LE(behind, kWithin) << "the position shown fell behind the sound";
    EXPECT_LE(scopeAhead, kWithin) << "the scope ran ahead of the sound";
    EXPECT_LE(scopeBehind, kWithin) << "the scope fell behind the sound";
}

// After a drop-out (the stream ran dry and started again; here the program's
// own process stopped a while, as a debugger, swapping or a paused virtual
// machine stops it) the position shown is never ahead of the sound. Each look
// is judged afterwards against the frame the sink played at that moment on
// its clock. Before, it ran ahead by up to what the server held for seconds:
// the client library's count of what the server played ran on through the
// time the stream was dry.
TEST(ClockedDevice, ThePositionIsNeverAheadOfTheSoundAfterADropOut) {
    RecordedServer server("dropout");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    PipeSinkRecording& recorder = server.recorder;
    constexpr int kRate = 44100;
    // Seconds; beyond the goal of 0.03 s, what a loaded machine adds as it
    // delays the server's start after the drop-out and its answers.
    constexpr double kWithin = 0.08;
    const std::string path = numberedWav(server.dir, kRate, kRate * 12);
    CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    cfg.autoRate = true;
    using Clock = std::chrono::steady_clock;
    for (const double frozen : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE("process stopped for " + std::to_string(frozen) + " s");
        struct Look {
            Clock::time_point after;
            double position = 0;
        };
        std::vector<Look> looks;
        {
            PlaybackCore core;
            core.setConfig(cfg);
            core.setQueue({trackAt(path, 1)});
            core.send(CoreCommand::play(0, 0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return core.status().position > 1.0 || core.status().errorSerial != 0; }, 20000));
            freezeThisProcess(frozen);
            const auto until = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < until) {
                const CoreStatus st = core.status();
                ASSERT_EQ(st.errorSerial, 0) << st.error.value_or("");
                looks.push_back({Clock::now(), st.position});
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        const double to = recorder.frameAt(Clock::now()).value_or(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return double(recorder.soFar().size() / 4) > to; }, 10000));
        const std::string recording = recorder.soFar();
        // The second of the file heard at a moment, nullopt outside it.
        auto heardAt = [&](Clock::time_point t) -> std::optional<double> {
            const auto index = recorder.frameAt(t);
            if (!index || *index < 0) return std::nullopt;
            const auto number = numberAt(recording, size_t(*index));
            if (!number) return std::nullopt;
            return double(*number) / kRate;
        };
        double ahead = 0, at = 0;
        int judged = 0;
        for (const Look& look : looks) {
            const auto heard = heardAt(look.after);
            if (!heard) continue;
            ++judged;
            if (look.position - *heard > ahead) ahead = look.position - *heard, at = *heard;
        }
        EXPECT_GT(judged, 100);
        EXPECT_LE(ahead, kWithin) << "the position shown ran ahead of the sound at " << at << " s";
        // For runs by hand against the goal: the seconds ahead at most, in the XML report.
        ::testing::Test::RecordProperty("aheadAfterAStopOf" + std::to_string(int(frozen * 1000)) + "ms", std::to_string(ahead));
    }
}

// The sink latency the server tells for its one playback stream once that
// goes on, in seconds; nullopt when no stream is there or it is held.
std::optional<double> sinkLatency(const std::string& server) {
    const std::string listed = listedByServer(server, "sink-inputs");
    const auto usec = listedNumber(listed, "sink_latency_usec");
    if (!usec || listed.find("\"corked\":false") == std::string::npos) return std::nullopt;
    return *usec / 1e6;
}

// On a sink that renders ahead and takes it back (a null sink, which renders
// far ahead while idle), the position shown never runs ahead of what the
// server played, though the server answers late: its main thread is held a
// while as the stream starts to play, ten times. A stream joins such a sink
// after the silence it rendered ahead: while the server tells more of that
// than a stream lets it render, the stream's first frame is played no sooner
// than that from the question, and nothing after it faster than the sink's
// clock (the system's). A play started after less is not judged.
TEST(ClockedDevice, ThePositionIsNeverAheadOfWhatTheServerPlayedThoughItAnswersLateOnASinkThatRewinds) {
    RecordedServer server("aheadofserver", SinkKind::null);
    QUAVEL_NEED_PULSE(server.pulse);
    server.start();
    using Clock = std::chrono::steady_clock;
    constexpr int kRate = 44100;
    constexpr double kStreamAhead = 0.25;  // seconds: more than a stream lets its sink render
    constexpr double kHeld = 0.2;
    constexpr double kWithin = 0.02;  // seconds: the count between two answers of the server
    const std::string path = numberedWav(server.dir, kRate, kRate);
    CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    double ahead = -1;
    int judged = 0;
    for (int play = 0; play < 10; ++play) {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setQueue({trackAt(path, 1)});
        core.send(CoreCommand::play(0, 0));
        // The soonest the stream's first frame is played.
        std::optional<Clock::time_point> first;
        const bool sounds = QTest::qWaitFor(
            [&] {
                const CoreStatus st = core.status();
                if (st.errorSerial != 0 || (st.index && st.position > 0)) return true;
                const auto asked = Clock::now();
                if (const auto sink = sinkLatency(server.pulse.server()); sink && *sink > kStreamAhead)
                    first = asked + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*sink));
                return false;
            },
            20000);
        ASSERT_TRUE(sounds) << "never heard";
        // The program's questions to the server while it is held are answered late.
        std::thread holder([&] { server.pulse.holdMainThread(kHeld); });
        const bool ended = QTest::qWaitFor(
            [&] {
                const CoreStatus st = core.status();
                if (st.errorSerial != 0 || !st.index) return true;
                if (first) ahead = std::max(ahead, st.position - std::chrono::duration<double>(Clock::now() - *first).count());
                return false;
            },
            20000);
        holder.join();
        ASSERT_TRUE(ended) << "playback never ended";
        judged += first ? 1 : 0;
        ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        core.shutdown();
    }
    EXPECT_GE(judged, 3);
    EXPECT_LE(ahead, kWithin) << "the position shown ran " << ahead * 1000 << " ms ahead of what the server played, " << judged << " plays judged";
}

TEST(ClockedDevice, ThePositionTheMetersAndTheScopeFollowTheSound) { followsTheSound(false); }

// A sound server's client library tells the delay from its own estimate of the
// server's clock, which its late answers left running 3-6 % fast or slow for
// seconds: the position shown ran up to 45 ms ahead of the sound here, and
// 40-58 ms behind it beside `stress-ng`.
TEST(ClockedDevice, ThePositionFollowsTheSoundWhileTheServersMainThreadComesLate) { followsTheSound(true); }


// The server's main thread (which carries the stream to its sink) late for
// longer than a shallow stream lasts, or the output thread late for longer
// than the server queues: the stream is silent no longer than its feeder was
// late, and not at all when the server's queue outlasts it; no frame is lost.
// (The stream was kept 0.12 s deep; a server late 0.2 s left a hole of 70-140
// ms.) On a sink that renders ahead, a stream dry for less than the sink
// renders lost what the sink had rendered of it before the silence: the sink
// took that back again at each write that followed the one ending the dry
// spell before it read the stream again.
TEST(ClockedDevice, AStreamIsSilentNoLongerThanItsFeederWasLate) {
    constexpr int kRate = 44100;
    constexpr int16_t kName = 1234;
    struct Case {
        bool server;     // the server's main thread is late, else the output thread
        double late;     // seconds
        bool dry;        // longer than the server's queue lasts
        SinkKind sink;
    };
    for (const Case c : {Case{true, 0.2, false, SinkKind::pipe}, Case{false, 0.5, true, SinkKind::pipe},
                         Case{false, 0.35, true, SinkKind::null}}) {
        SCOPED_TRACE(std::string(c.server ? "the server late" : "the output thread late") +
                     (c.sink == SinkKind::null ? ", a null sink" : ""));
        RecordedServer server("late", c.sink);
        QUAVEL_NEED_PULSE(server.pulse);
        server.start();
        std::atomic<bool> hold{false};
        size_t ahead = 0;  // frames its sink's monitor may miss
        {
            NamedRender render(kRate * 4, kName);
            OutputUnit unit(render.rt);
            // The output thread is held from feeding the stream once, after a period.
            unit.onPeriodWritten([&] {
                if (hold.exchange(false)) std::this_thread::sleep_for(std::chrono::duration<double>(c.late));
            });
            ASSERT_TRUE(startsOnDefault(unit));
            ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
            if (c.sink == SinkKind::null) ahead = rendersAhead(server.pulse, kRate);
            if (c.server)
                ASSERT_TRUE(server.pulse.holdMainThread(c.late)) << "the server's main thread could not be held";
            else
                hold = true;
            ASSERT_TRUE(heardOn(server.recorder, kName, kRate));
            unit.stop();
            EXPECT_FALSE(unit.deviceError());
        }
        const std::string recording = server.recorder.stop();
        const auto found = holes(recording, [](int16_t, int16_t who) { return who == kName; });
        EXPECT_EQ(found.size(), c.dry ? 1u : 0u);
        for (size_t frames : found) EXPECT_LE(double(frames) / kRate, c.late);
        EXPECT_TRUE(lostNone(recording, kName, ahead));
    }
}

// Through ALSA's plug the stream is kept a few periods ahead (it cannot be
// written again), which an output thread kept 0.12 s from a CPU outlasts: a
// machine that does that once does it again (a virtual one whose idle cores
// come back late, a build beside it). The first absence is heard as a hole;
// the stream is then kept deep enough that the next ones are not. (Kept two
// periods deeper after each hole, the second absence was heard again.)
TEST(ClockedDevice, ThroughAlsaAnAbsenceThatRanTheStreamDryIsNotHeardAgain) {
    constexpr int kRate = 44100;
    constexpr int16_t kName = 2345;
    constexpr int kAbsences = 3;
    constexpr double kAway = 0.12;  // seconds
    RecordedServer server("outlasted");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(true);
    std::atomic<bool> hold{false};
    size_t secondAt = 0;  // the recording's frame when the second absence was asked
    {
        NamedRender render(kRate * 8, kName);
        OutputUnit unit(render.rt);
        unit.onPeriodWritten([&] {
            if (hold.exchange(false)) std::this_thread::sleep_for(std::chrono::duration<double>(kAway));
        });
        ASSERT_TRUE(startsOnDefault(unit));
        ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
        for (int i = 0; i < kAbsences; ++i) {
            if (i == 1) secondAt = server.recorder.size() / PipeSinkRecording::kFrameBytes;
            hold = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !hold.load(); }, 5000)) << "the output thread never wrote";
            ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
        }
        unit.stop();
        EXPECT_FALSE(unit.deviceError());
    }
    const std::string recording = server.recorder.stop();
    const auto ours = [](int16_t, int16_t who) { return who == kName; };
    const auto all = holes(recording, ours);
    const auto after = holes(recording, ours, secondAt);
    std::printf("%zu holes in all, %zu from the second absence on\n", all.size(), after.size());
    EXPECT_TRUE(after.empty()) << after.size() << " holes from the second absence on, the first "
                               << (after.empty() ? 0 : after[0] * 1000 / kRate) << " ms long";
    EXPECT_TRUE(unbroken(heardFrames(recording, kName))) << "a frame lost or played twice";
}

// A change of volume is heard within 0.15 s, however deep the server's
// queue: what it queued and has not played is written again.
// Changes of volume made while the stream plays are heard within `within`
// seconds; `standFirst`: the server first stood still that long (stopped
// where it was) and plays again, and the stream is kept as far ahead as
// before once it does.
void volumeChangesAreHeardSoon(bool throughAlsa, double standFirst, double within) {
    SCOPED_TRACE(std::string(throughAlsa ? "through ALSA" : "over the server's protocol") + ", after a stand of " +
                 std::to_string(standFirst) + " s");
    RecordedServer server("volume");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(throughAlsa);
    constexpr int kRate = 44100;
    constexpr int16_t kName = 16384;
    constexpr int kChanges = 5;
    std::vector<double> heardAfter;
    size_t playsAgainAt = 0;  // where the recording is the stream's again after the stand
    // When the server's threads and the output thread waited for a CPU.
    SchedulerWaits waits(server.pulse.pid());
    {
        NamedRender render(kRate * 16, kName);
        quavel_ring_set_history(render.ring, uint32_t(kRate * OutputUnit::kRewriteSeconds));
        quavel_rt_set_bitexact(render.rt, 0);
        OutputUnit unit(render.rt);
        ASSERT_TRUE(startsOnDefault(unit));
        ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
        if (standFirst > 0) {
            const unsigned long depthBefore = unit.depthFrames();
            server.pulse.freeze(true);
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(standFirst));
            (void)QTest::qWaitFor([&] { return std::chrono::steady_clock::now() >= until; }, int(standFirst * 1000) + 1000);
            server.pulse.freeze(false);
            ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
            playsAgainAt = server.recorder.size();
            EXPECT_TRUE(QTest::qWaitFor([&] { return unit.depthFrames() <= depthBefore; }, 3000))
                << unit.depthFrames() << " frames ahead, " << depthBefore << " before";
            // What it was given while deeper plays out first.
            ASSERT_TRUE(heardOn(server.recorder, kName, kRate / 2));
        }
        float volume = 1.0f;
        for (int i = 0; i < kChanges; ++i) {
            const int16_t before = int16_t(std::lround(kName * volume));
            volume = volume == 1.0f ? 0.5f : 1.0f;
            const auto asked = std::chrono::steady_clock::now();
            quavel_rt_set_volume(render.rt, volume);
            const double at = server.recorder.frameAt(asked).value_or(0);
            // The first frame heard after the change with another level than before.
            std::optional<size_t> changed;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::string rec = server.recorder.soFar();
                    for (size_t f = size_t(std::max(0.0, at)); f + 1 <= rec.size() / 4; ++f) {
                        int16_t who = 0;
                        std::memcpy(&who, rec.data() + f * 4 + 2, 2);
                        if (who != before) {
                            changed = f;
                            return true;
                        }
                    }
                    return false;
                },
                5000))
                << "change " << i << " never heard";
            heardAfter.push_back((double(*changed) - at) / kRate);
            ASSERT_TRUE(heardOn(server.recorder, int16_t(std::lround(kName * volume)), kRate / 4));
        }
        unit.stop();
        waits.stop();
        EXPECT_FALSE(unit.deviceError());
    }
    for (double seconds : heardAfter) EXPECT_LE(seconds, within);
    // The stream was written again, never broken off: no silence in between,
    // but for what the server's own waits for a CPU while it lasted explain
    // (a busy machine).
    HoleCounter counter([](int16_t, int16_t who) { return who != 0; });
    const size_t from = playsAgainAt / PipeSinkRecording::kFrameBytes;
    counter.feed(server.recorder.stop(), from);
    std::vector<Hole> found;
    for (size_t k = 0; k < counter.found().size(); ++k) found.push_back({from + counter.starts()[k], counter.found()[k]});
    expectHolesExplained("once the server played again", found, server.recorder, waits);
}

TEST(ClockedDevice, AChangeOfVolumeIsHeardWithinASixthOfASecond) { volumeChangesAreHeardSoon(false, 0, 0.15); }

// Through ALSA the stream is deepened while the server stands: once it plays
// again, its depth is what it was, and a change is heard within a fifth of a
// second (the stream kept three periods ahead, and the sink's own block).
// Before, the depth came back a period per 20 s, and a change took 0.27 s
// and more for half a minute.
TEST(ClockedDevice, AChangeOfVolumeIsHeardAsSoonAsBeforeOnceTheServerPlaysAgainThroughAlsa) {
    volumeChangesAreHeardSoon(true, 3, 0.2);
}
