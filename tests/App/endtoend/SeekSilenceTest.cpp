// The silence a seek leaves in a running Quavel, as the listener hears it: a
// FLAC of noise (no frame of it silent), 16 and 24-bit, played on a private
// PulseAudio reached by its own protocol, whose pipe sink renders the
// stream's own samples on the system's clock, recorded by a process of its
// own, and sought over the API again and again far into the file. What the
// sink plays between the last frame before a seek and the first after it is
// silence; nothing else is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/SchedulerWaits.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

struct SeekCase {
    int bits;
    int rate;
};

std::string describe(const SeekCase& c) {
    return std::to_string(c.bits) + "-bit FLAC at " + std::to_string(c.rate) + " Hz";
}

constexpr int kChannels = 2;
constexpr double kSeconds = 180;  // the file's length
// Where each seek goes: far from the one before, between the file's seek points.
constexpr double kSeeks[] = {123.3, 41.7, 152.9, 12.1, 93.5, 167.7, 45.2, 128.6};

// Seconds the thread of `pid` named `name` has waited, ready to run, for a
// CPU, as the kernel counts it; 0 when there is no such thread or the kernel does not tell.
double threadWaited(qint64 pid, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::string comm = readFile(task.path().string() + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != name) continue;
        std::istringstream stat(readFile(task.path().string() + "/schedstat"));
        unsigned long long ran = 0, waited = 0;
        if (stat >> ran >> waited) return double(waited) / 1e9;
    }
    return 0;
}

struct Heard {
    std::vector<double> silences;  // seconds each
    double waited = 0;             // the longest a seek's work waited for a CPU, seconds
};

// The silences that the seeks left in a file of this kind, and how long a
// busy machine kept the seeks' work (the program's decode thread, the
// server's main thread) from a CPU.
Heard seekSilences(const SeekCase& c) {
    const std::string root = makeTempDir("seeksilence");
    const int bytes = c.bits == 16 ? 2 : 4;
    PipeSinkRecording recorder(root, PipeSinkFormat{c.bits == 16 ? "s16le" : "s24-32le", c.rate, kChannels, bytes * kChannels});
    PrivatePulse server({recorder.sinkCommand("out")});
    Heard heard;
    if (!server.ready()) {
        ADD_FAILURE() << server.why();
        return heard;
    }
    std::filesystem::create_directories(root + "/music");
    const std::string wav = makeNoiseWav(root, "noise.wav", c.rate, c.bits, int64_t(kSeconds * c.rate));
    const std::string path = root + "/music/noise.flac";
    if (!runOk("flac", {"-s", "-f", "-o", path, wav})) {
        ADD_FAILURE() << "no FLAC";
        return heard;
    }
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    RunningQuavel app(root + "/app");
    writeFile(app.home() + "/.asoundrc", "pcm.!default {\n  type pulse\n  server \"" + server.server() +
                                             "\"\n  device \"out\"\n}\n");
    app.setSetting("deviceUID", "default");
    recorder.start();
    std::string why;
    if (!app.startWithLibrary(root + "/music", 1, &why)) {
        ADD_FAILURE() << why;
        return heard;
    }
    EXPECT_EQ(app.call("POST", "/v1/play", R"({"track_ids": [1]})").code, 200);
    const auto past = [&](double position) {
        return app.waitForStatus(
            [&](const Json& s) { return s.value("state", std::string()) == "playing" && s.value("position", 0.0) >= position; },
            20);
    };
    EXPECT_TRUE(past(1.0)) << app.call("GET", "/v1/status").text;
    SchedulerWaits serverWaits(server.pid());
    for (const double to : kSeeks) {
        const auto asked = SchedulerWaits::Clock::now();
        const double before = threadWaited(app.pid(), "Quavel.decode");
        EXPECT_EQ(app.call("POST", "/v1/control", Json{{"action", "seek"}, {"position", to}}.dump()).code, 200);
        // Heard from the frame sought on: the seek's work is over.
        EXPECT_TRUE(past(to)) << app.call("GET", "/v1/status").text;
        const double waited = threadWaited(app.pid(), "Quavel.decode") - before +
                              serverWaits.waited(SchedulerWaits::Who::server, asked, SchedulerWaits::Clock::now());
        heard.waited = std::max(heard.waited, waited);
        EXPECT_TRUE(past(to + 0.8)) << app.call("GET", "/v1/status").text;
    }
    EXPECT_EQ(app.call("POST", "/v1/control", R"({"action": "stop"})").code, 200);
    app.stop();
    for (const size_t n : silentStretches(recorder.stop(), size_t(bytes * kChannels))) heard.silences.push_back(double(n) / c.rate);
    return heard;
}

}  // namespace

// Each seek's silence in a 24-bit 96 kHz file is as short as in a 16-bit
// 44.1 kHz one: 0-25 ms, never over 50 ms but for as long as a busy machine
// kept the seek's work from a CPU. Before, the decoder's seek ran while the
// output stood: 11-69 ms in the 24-bit file, 0-46 ms in the 16-bit one.
TEST(SeekSilence, ASeekInATwentyFourBitFileIsSilentNoLongerThanInASixteenBitOne) {
    ASSERT_TRUE(bringLoopbackUp());
    constexpr double kMostSeconds = 0.05;
    const SeekCase cases[] = {{16, 44100}, {24, 96000}};
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(describe(c));
        const Heard heard = seekSilences(c);
        std::string each;
        for (const double s : heard.silences) each += " " + std::to_string(int(s * 1000 + 0.5));
        std::printf("%s: %zu silences after %zu seeks, ms:%s; the work kept from a CPU up to %.0f ms\n",
                    describe(c).c_str(), heard.silences.size(), std::size(kSeeks), each.c_str(), heard.waited * 1000);
        EXPECT_LE(heard.silences.size(), std::size(kSeeks)) << "silence besides the seeks':" << each << " ms";
        for (const double s : heard.silences)
            EXPECT_LE(s, kMostSeconds + heard.waited) << "a seek silent long:" << each << " ms";
    }
}

}  // namespace quavel::test
