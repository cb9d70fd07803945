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
#include <string>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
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

struct Heard {
    std::vector<double> silences;  // seconds each
};

// The silences that the seeks left in a file of this kind.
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
    for (const double to : kSeeks) {
        EXPECT_EQ(app.call("POST", "/v1/control", Json{{"action", "seek"}, {"position", to}}.dump()).code, 200);
        EXPECT_TRUE(past(to + 0.8)) << app.call("GET", "/v1/status").text;
    }
    EXPECT_EQ(app.call("POST", "/v1/control", R"({"action": "stop"})").code, 200);
    app.stop();
    for (const size_t n : silentStretches(recorder.stop(), size_t(bytes * kChannels))) heard.silences.push_back(double(n) / c.rate);
    return heard;
}

}  // namespace

// The seeks in a 24-bit 96 kHz file are as silent as in a 16-bit 44.1 kHz
// one: the typical seek (the median of eight; one that left no silence
// counts 0) is silent 50 ms at most, also beside stress-ng (one seek of a
// run may then be silent far longer, as long as the machine keeps the
// program from a CPU). Before, the decoder's seek ran while the output stood,
// and the 24-bit file's seeks were heard as longer silences than the 16-bit
// file's.
TEST(SeekSilence, ASeekInATwentyFourBitFileIsSilentNoLongerThanInASixteenBitOne) {
    ASSERT_TRUE(bringLoopbackUp());
    constexpr double kMostSeconds = 0.05;
    const SeekCase cases[] = {{16, 44100}, {24, 96000}};
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(describe(c));
        std::vector<double> silences = seekSilences(c).silences;
        std::string each;
        for (const double s : silences) each += " " + std::to_string(int(s * 1000 + 0.5));
        std::printf("%s: %zu silences after %zu seeks, ms:%s\n", describe(c).c_str(), silences.size(), std::size(kSeeks),
                    each.c_str());
        EXPECT_LE(silences.size(), std::size(kSeeks)) << "silence besides the seeks':" << each << " ms";
        silences.resize(std::max(silences.size(), std::size(kSeeks)), 0.0);
        std::sort(silences.begin(), silences.end());
        const double typical = (silences[silences.size() / 2 - 1] + silences[silences.size() / 2]) / 2;
        EXPECT_LE(typical, kMostSeconds) << "the typical seek silent long:" << each << " ms";
    }
}

}  // namespace quavel::test
