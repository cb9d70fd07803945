// The AirPlay renderer playing through a real PulseAudio started here, in a
// runtime folder of its own: a pipe sink at 44.1 kHz, 16 bits, stereo stands
// for a speaker, and what reaches it is compared byte for byte with the
// files' own samples. The sink plays at the pace of the clock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "Network/AirPlayRenderer.h"
#include "Platform/Pulse/PulseOutput.h"
#include "support/TestEnvironment.h"
#include "support/AudioFixtures.h"
#include "support/Tools.h"

namespace quavel {
namespace {

constexpr int kTimeoutMs = 30000;

// The frames that are not silence: a stream that waits for data inserts
// silence, which is not part of what was sent.
std::string sounding(std::string_view pcm) {
    std::string out;
    for (size_t at = 0; at + 4 <= pcm.size(); at += 4)
        if (pcm.substr(at, 4) != std::string_view("\0\0\0\0", 4)) out.append(pcm.substr(at, 4));
    return out;
}

// A PulseAudio server with one pipe sink, "speaker", read into `heard`.
class SoundServer {
public:
    SoundServer() : dir_(test::makeTempDir("pulse")) {
        ::mkdir((dir_ + "/run").c_str(), 0700);
        fifo_ = dir_ + "/speaker.fifo";
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        std::ofstream(dir_ + "/server.pa")
            << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_ << "/run/native\n"
            << "load-module module-pipe-sink sink_name=speaker file=" << fifo_
            << " format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes\n"
            << "set-default-sink speaker\n";
        reader_ = std::thread([this] { read(); });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_ + "/run"));
        // No system bus: its modules can reach no mDNS daemon, so nothing is announced or looked for.
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString("unix:path=" + dir_ + "/no-bus"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromStdString(test::toolPath("pulseaudio")),
                       {"-n", "-F", QString::fromStdString(dir_ + "/server.pa"), "--daemonize=no", "--exit-idle-time=-1",
                        "--disallow-exit=1", "--log-level=error"});
        EXPECT_TRUE(process_.waitForStarted(10000));
        server = "unix:" + dir_ + "/run/native";
        ::setenv("PULSE_SERVER", server.c_str(), 1);
        ready = QTest::qWaitFor([] { return test::runTool("pactl", {"info"}, 10).exitCode == 0; }, kTimeoutMs);
    }
    ~SoundServer() {
        ::unsetenv("PULSE_SERVER");
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        stop_ = true;
        // Opening the writing end wakes a reader still waiting for one.
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        reader_.join();
    }
    std::string heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

    bool ready = false;
    std::string server;

private:
    void read() {
        const int fd = ::open(fifo_.c_str(), O_RDONLY);
        if (fd < 0) return;
        char buffer[16384];
        std::string carry;
        while (!stop_) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            carry.append(buffer, size_t(n));
            const size_t whole = carry.size() / 4 * 4;
            const std::string s = sounding(std::string_view(carry).substr(0, whole));
            carry.erase(0, whole);
            std::lock_guard lock(mutex_);
            heard_ += s;
        }
        ::close(fd);
    }

    std::string dir_, fifo_;
    QProcess process_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string heard_;  // guarded by mutex_
};

Track track(int64_t id, const std::string& path) {
    Track t;
    t.id = id;
    t.path = path;
    t.duration = 0.4;
    t.sampleRate = 44100;
    t.bitDepth = 16;
    t.channels = 2;
    return t;
}

TEST(PulseAirPlay, WithoutASoundServerAirPlayIsNotAvailable) {
    ::setenv("PULSE_SERVER", ("unix:" + test::testRoot() + "/no-such-server").c_str(), 1);
    AirPlayRenderer renderer(QueuePlayer::pulse(""));
    renderer.setQueue({track(1, "/m/a.flac")});
    renderer.handle(CoreCommand::play(0, 0));
    const CoreStatus s = renderer.status();
    ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.error, "AirPlay no está disponible: no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha");
}

// A module is loaded once however often it is asked for; one the server
// cannot start (here RAOP discovery, without an mDNS daemon) says why.
TEST(PulseAirPlay, ModulesAreLoadedOnceOrTheServersReasonIsTold) {
    SoundServer server;
    ASSERT_TRUE(server.ready);
    pulse::PulseOutput client("Quavel");
    auto loaded = [](const std::string& name) {
        const test::ToolResult r = test::runTool("pactl", {"list", "modules", "short"}, 10);
        int n = 0;
        for (size_t at = r.out.find("\t" + name + "\t"); at != std::string::npos; at = r.out.find("\t" + name + "\t", at + 1))
            ++n;
        return n;
    };
    client.loadModule("module-pipe-sink");  // loaded by the server's own configuration
    EXPECT_EQ(loaded("module-pipe-sink"), 1);
    client.loadModule("module-null-sink");
    client.loadModule("module-null-sink");
    EXPECT_EQ(loaded("module-null-sink"), 1);
    try {
        client.loadModule("module-raop-discover");
        FAIL() << "loaded without an mDNS daemon";
    } catch (const pulse::PulseError& e) {
        EXPECT_NE(std::string(e.what()).find("pa_context_load_module"), std::string::npos) << e.what();
    }
    // Its sinks hold no AirPlay speaker.
    EXPECT_EQ(AirPlayRenderer::missingSpeaker(), "No se encuentra ningún altavoz AirPlay");
}

// Plays a queue of two tracks on the speaker of a server of its own, to its end
// without an error, and expects `expected` heard, nothing more.
void playsAsHeard(const std::vector<Track>& queue, const std::string& expected) {
    SoundServer server;
    ASSERT_TRUE(server.ready);
    AirPlayRenderer renderer(QueuePlayer::pulse("speaker"));
    renderer.setQueue(queue);
    renderer.setVolume(1);
    renderer.handle(CoreCommand::play(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.status().index == 1; }, kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !renderer.status().playing; }, kTimeoutMs));
    const CoreStatus s = renderer.status();
    EXPECT_EQ(s.index, 1);
    EXPECT_FALSE(s.error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heard().size() >= expected.size(); }, kTimeoutMs));
    const std::string heard = server.heard();
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
}

TEST(PulseAirPlay, TheSpeakerReceivesTheTracksExactlyAndOneAfterTheOther) {
    const std::string dir = test::makeTempDir("airplay");
    const std::string a = dir + "/a.flac", b = dir + "/b.wav";
    // No sample is silent, so silence heard can only be a wait.
    for (const auto& [path, freq] : {std::pair{a, "440"}, std::pair{b, "660"}}) {
        const test::ToolResult r = test::runTool(
            "sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "0.4", "sine", freq, "vol", "0.4", "dcshift", "0.3"}, 60);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::string expected;
    for (const std::string& path : {a, b}) {
        const test::ToolResult r = test::runTool("sox", {path, "-t", "raw", "-e", "signed", "-b", "16", "-L", path + ".raw"}, 60);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        expected += test::readFile(path + ".raw");
    }
    ASSERT_EQ(expected.size(), 2u * 17640u * 4u);
    ASSERT_EQ(sounding(expected), expected);

    playsAsHeard({track(1, a), track(2, b)}, expected);
}

// A 32-bit FLAC, which FFmpeg decodes to nothing, is heard whole (in the
// speaker's 16 bits, each sample rounded), and the next track follows it.
TEST(PulseAirPlay, AThirtyTwoBitFlacIsHeardWholeAndTheNextTrackFollows) {
    const std::string dir = test::makeTempDir("airplay");
    const std::string a = dir + "/deep.flac", b = dir + "/b.wav";
    const std::vector<int32_t> samples = test::makeFlac32(a, 44100, 17640);
    ASSERT_FALSE(samples.empty());
    ASSERT_EQ(test::runTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", b, "synth", "0.4", "sine", "660", "vol",
                                    "0.4", "dcshift", "0.3"}, 60).exitCode, 0);
    ASSERT_EQ(test::runTool("sox", {b, "-t", "raw", "-e", "signed", "-b", "16", "-L", b + ".raw"}, 60).exitCode, 0);
    std::string expected;
    for (const int32_t v : samples) {
        const auto x = int16_t(std::clamp(std::lrint(double(float(v) * (1.0f / 2147483648.0f)) * 32768.0), -32768L, 32767L));
        expected.append(reinterpret_cast<const char*>(&x), 2);
    }
    expected = sounding(expected) + test::readFile(b + ".raw");

    playsAsHeard({track(1, a), track(2, b)}, expected);
}

TEST(PulseAirPlay, ASoundServerThatGoesAwayEndsTheQueueWithItsReason) {
    const std::string dir = test::makeTempDir("airplay");
    const std::string a = dir + "/long.flac";
    const test::ToolResult r =
        test::runTool("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", a, "synth", "5", "sine", "440", "vol", "0.4"}, 60);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto server = std::make_unique<SoundServer>();
    ASSERT_TRUE(server->ready);
    AirPlayRenderer renderer(QueuePlayer::pulse("speaker"));
    renderer.setQueue({track(1, a), track(2, a)});
    renderer.handle(CoreCommand::play(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renderer.status().position > 0.2; }, kTimeoutMs));
    server.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !renderer.status().playing; }, kTimeoutMs));
    // The track heard was lost with the server; the next found no server.
    const CoreStatus s = renderer.status();
    EXPECT_EQ(s.errorSerial, kAirPlayErrorSerialBase + 2);
    EXPECT_EQ(s.error, "AirPlay: no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha");
}

}  // namespace
}  // namespace quavel
