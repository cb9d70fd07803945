// The playback core end to end on the real ALSA path: FLAC and DSF files
// played through hinted `file` PCMs at real-time pace, the captures compared
// with references decoded by libFLAC's own `flac -d`.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Engine/DSP/IRStore.h"
#include "Engine/DeviceLayer.h"
#include "Engine/DecoderFactory.h"
#include "Engine/PlaybackCore.h"
#include "ChangeWhilePlaying.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/DsdWriter.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;
namespace fs = std::filesystem;

namespace {

std::string g_captures;
std::string g_fixtures;

struct PlaybackCoreAlsa : ::testing::Test {
    static void SetUpTestSuite() {
        g_captures = makeTempDir("captures");
        g_fixtures = makeTempDir("fixtures");
        writeCaptureDevices(g_captures);
    }
    void SetUp() override {
        for (const auto& e : fs::directory_iterator(g_captures)) fs::remove(e.path());
    }
};

AudioDevice device(const std::string& uid) {
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == uid) return d;
    ADD_FAILURE() << "no device " << uid;
    return {};
}

std::string flacFile(const std::string& name, int rate, int bits, int64_t frames) {
    const std::string wav = makeNoiseWav(g_fixtures, name + ".wav", rate, bits, frames);
    const std::string flac = g_fixtures + "/" + name + ".flac";
    runOk("flac", {"-s", "-f", "-o", flac, wav});
    return flac;
}

Track trackAt(const std::string& path, const std::string& album = "") {
    static int64_t next = 1;
    Track t;
    t.id = next++;
    t.path = path;
    t.title = fs::path(path).filename();
    t.album = album;
    return t;
}

CoreConfig configFor(const std::string& uid) {
    CoreConfig cfg;
    cfg.device = device(uid);
    cfg.exclusive = true;
    return cfg;
}

struct Played {
    uint64_t underruns = 0;   // the most seen before the queue's last 0.1 s
    bool handoff = false;
    int64_t errors = 0;
};

// Plays the queue from entry 0 to its end and closes the device, so the
// recorder has written every file. `during` sees each status polled on the way.
// bitExact: the volume's bit-exact wish (as a fixed or device volume makes it;
// the program's own volume does not).
Played playToEnd(const std::vector<Track>& queue, const CoreConfig& cfg, float volume = 1.0f, double at = 0,
                 const std::function<void(PlaybackCore&, const CoreStatus&)>& during = {}, double pace = 1.0,
                 bool bitExact = true) {
    Played played;
    PlaybackCore::Services services;
    services.outputPace = pace;
    PlaybackCore core(services);
    core.setConfig(cfg);
    core.setVolume(volume, bitExact);
    core.setQueue(queue);
    core.send(CoreCommand::play(0, at));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool started = false;
    for (;;) {
        const auto st = core.status();
        started = started || st.playing;
        if (st.index && st.position + 0.1 < st.duration && *st.index + 1 == int(queue.size()))
            played.underruns = std::max(played.underruns, st.underruns);
        if (st.index && *st.index + 1 < int(queue.size())) played.underruns = std::max(played.underruns, st.underruns);
        played.handoff = played.handoff || st.formatHandoff;
        played.errors = st.errorSerial;
        if (during) during(core, st);
        if (started && !st.playing && !st.index) break;
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "playback never ended";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    core.shutdown();
    return played;
}

std::string capture(const std::string& name) { return readFile(g_captures + "/" + name); }

std::string bytesOf(const std::vector<int32_t>& samples, int bytes, int shift = 0) {
    std::string out;
    out.reserve(samples.size() * size_t(bytes));
    for (int32_t v : samples) {
        const auto u = uint32_t(v) << shift;
        for (int b = 0; b < bytes; ++b) out.push_back(char(uint8_t(u >> (8 * b))));
    }
    return out;
}

// The capture holds the reference exactly, with nothing but silence around it.
::testing::AssertionResult holdsExactly(const std::string& cap, const std::string& ref, size_t frameBytes) {
    if (cap.empty()) return ::testing::AssertionFailure() << "nothing captured";
    const auto firstNonZero = [&](const std::string& s) {
        const auto it = std::find_if(s.begin(), s.end(), [](char c) { return c != 0; });
        return size_t(it - s.begin()) / frameBytes * frameBytes;
    };
    const size_t lead = firstNonZero(cap), refLead = firstNonZero(ref);
    if (lead < refLead) return ::testing::AssertionFailure() << "capture starts early";
    const size_t start = lead - refLead;
    if (cap.size() < start + ref.size())
        return ::testing::AssertionFailure() << "capture too short: " << cap.size() << " < " << start + ref.size();
    if (cap.compare(start, ref.size(), ref) != 0) {
        size_t i = 0;
        while (cap[start + i] == ref[i]) ++i;
        return ::testing::AssertionFailure() << "differs at frame " << i / frameBytes << " of " << ref.size() / frameBytes;
    }
    if (!std::all_of(cap.begin() + std::ptrdiff_t(start + ref.size()), cap.end(), [](char c) { return c == 0; }))
        return ::testing::AssertionFailure() << "more than silence after the reference";
    return ::testing::AssertionSuccess();
}

std::vector<float> floatsOf(const std::string& bytes) {
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

}  // namespace

TEST_F(PlaybackCoreAlsa, FlacPlaysBitExact) {
    struct Case {
        int rate, bits;
        const char* file;
        int bytes;
    };
    const Case cases[] = {
        {44100, 16, "cap_44100_S16_LE_2.raw", 2},
        {96000, 24, "cap_96000_S24_3LE_2.raw", 3},
        {192000, 24, "cap_192000_S24_3LE_2.raw", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        const auto flac = flacFile("exact" + std::to_string(c.rate), c.rate, c.bits, c.rate * 6 / 10);
        const Played p = playToEnd({trackAt(flac)}, configFor("quaveltest"));
        EXPECT_EQ(p.underruns, 0u);
        EXPECT_EQ(p.errors, 0);
        EXPECT_TRUE(holdsExactly(capture(c.file), bytesOf(flacReference(flac, c.bits), c.bytes), 2 * size_t(c.bytes)));
    }
}

TEST_F(PlaybackCoreAlsa, VolumeAndReplayGainChangeTheCaptureAsComputed) {
    const auto flac = flacFile("controls", 44100, 16, 22050);
    const auto ref = flacReference(flac, 16);
    struct Case {
        const char* name;
        float volume;
        double rgDB;
    };
    const Case cases[] = {{"volume 0.5", 0.5f, 0}, {"ReplayGain -6 dB", 1.0f, -6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Track t = trackAt(flac);
        CoreConfig cfg = configFor("quaveltest");
        if (c.rgDB != 0) {
            t.rgTrack = c.rgDB;
            cfg.replayGain = ReplayGainMode::track;
        }
        playToEnd({t}, cfg, c.volume);
        const std::string cap = capture("cap_44100_S16_LE_2.raw");
        EXPECT_FALSE(holdsExactly(cap, bytesOf(ref, 2), 4));
        // Past the volume ramp every sample is the reference times the gain.
        const double gain = c.volume * std::pow(10.0, c.rgDB / 20);
        const auto* s = reinterpret_cast<const int16_t*>(cap.data());
        const size_t n = cap.size() / 2;
        size_t lead = 0;
        while (lead < n && s[lead] == 0) ++lead;
        lead &= ~size_t(1);
        int worst = 0;
        for (size_t i = 4000; i < ref.size() && lead + i < n; ++i)
            worst = std::max(worst, std::abs(int(s[lead + i]) - int(std::lround(ref[i] * gain))));
        EXPECT_LE(worst, 1);
    }
}

TEST_F(PlaybackCoreAlsa, ASplitFilePlaysGaplesslyAsTheWhole) {
    struct Case {
        int rate, bits;
        const char* file;
        int bytes;
        int frames, cut;
    };
    const Case cases[] = {{44100, 16, "cap_44100_S16_LE_2.raw", 2, 200000, 123457},
                          {96000, 24, "cap_96000_S24_3LE_2.raw", 3, 150000, 96057}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        const std::string n = std::to_string(c.bits);
        const std::string wav = makeNoiseWav(g_fixtures, "whole" + n + ".wav", c.rate, c.bits, c.frames);
        const std::string a = g_fixtures + "/partA" + n + ".flac", b = g_fixtures + "/partB" + n + ".flac",
                          whole = g_fixtures + "/whole" + n + ".flac";
        const std::string cut = std::to_string(c.cut) + "s";
        runOk("sox", {wav, g_fixtures + "/partA.wav", "trim", "0", cut});
        runOk("sox", {wav, g_fixtures + "/partB.wav", "trim", cut});
        runOk("flac", {"-s", "-f", "-o", a, g_fixtures + "/partA.wav"});
        runOk("flac", {"-s", "-f", "-o", b, g_fixtures + "/partB.wav"});
        runOk("flac", {"-s", "-f", "-o", whole, wav});
        const Played p = playToEnd({trackAt(a), trackAt(b)}, configFor("quaveltest"));
        EXPECT_FALSE(p.handoff);
        EXPECT_EQ(p.underruns, 0u);
        EXPECT_TRUE(holdsExactly(capture(c.file), bytesOf(flacReference(whole, c.bits), c.bytes), 2 * size_t(c.bytes)));
    }
}

TEST_F(PlaybackCoreAlsa, AChangeOfRateGivesTwoExactCaptures) {
    const auto low = flacFile("low", 44100, 16, 26000);
    const auto high = flacFile("high", 96000, 24, 57000);
    // Shared use: each configuration opens the recorder anew, so each rate gets
    // its own file (a held exclusive handle would keep writing one file).
    CoreConfig cfg = configFor("quaveltest");
    cfg.exclusive = false;
    const Played p = playToEnd({trackAt(low), trackAt(high)}, cfg);
    EXPECT_TRUE(p.handoff);
    EXPECT_EQ(p.errors, 0);
    EXPECT_TRUE(holdsExactly(capture("cap_44100_S16_LE_2.raw"), bytesOf(flacReference(low, 16), 2), 4));
    EXPECT_TRUE(holdsExactly(capture("cap_96000_S24_3LE_2.raw"), bytesOf(flacReference(high, 24), 3), 6));
}

TEST_F(PlaybackCoreAlsa, ASeekStartsAtTheWholeFrameOfItsTime) {
    const auto flac = flacFile("seek", 44100, 16, 44100);
    const double at = 0.3;
    playToEnd({trackAt(flac)}, configFor("quaveltest"), 1.0f, at);
    auto ref = flacReference(flac, 16);
    ref.erase(ref.begin(), ref.begin() + std::ptrdiff_t(std::floor(at * 44100)) * 2);
    EXPECT_TRUE(holdsExactly(capture("cap_44100_S16_LE_2.raw"), bytesOf(ref, 2), 4));
}

TEST_F(PlaybackCoreAlsa, CrossfadeFollowsCosineAndSine) {
    const auto a = flacFile("xfa", 44100, 16, 30000);
    const auto b = flacFile("xfb", 44100, 16, 20000);
    CoreConfig cfg = configFor("quaveltestfloat");
    cfg.crossfadeSeconds = 0.2;
    playToEnd({trackAt(a, "Uno"), trackAt(b, "Dos")}, cfg);
    const auto ra = flacReference(a, 16), rb = flacReference(b, 16);
    // The fade covers the frames of the first track left when the decision was
    // made before a chunk: the first chunk boundary with at most 0.2 s left.
    const int64_t x = int64_t(std::floor(0.2 * 44100));
    int64_t boundary = 0;
    while (30000 - boundary > x) boundary += PlaybackCore::kChunkFrames;
    const int64_t total = 30000 - boundary;
    std::vector<double> expected;
    for (int64_t f = 0; f < 30000 + 20000 - total; ++f)
        for (int c = 0; c < 2; ++c) {
            const double va = f < 30000 ? ra[size_t(f * 2 + c)] / 32768.0 : 0;
            const int64_t fb = f - boundary;
            const double vb = fb >= 0 ? rb[size_t(fb * 2 + c)] / 32768.0 : 0;
            if (f < boundary) {
                expected.push_back(va);
            } else if (f < 30000) {
                const double angle = std::min(double(f - boundary) / double(total), 1.0) * M_PI / 2;
                expected.push_back(double(float(va * std::cos(angle) + vb * std::sin(angle))));
            } else {
                expected.push_back(vb);
            }
        }
    const auto cap = floatsOf(capture("cfl_44100_FLOAT_LE_2.raw"));
    size_t lead = 0;
    while (lead < cap.size() && cap[lead] == 0) ++lead;
    lead &= ~size_t(1);
    while (lead > 0 && expected[0] == 0) lead -= 2;  // never: noise does not start at zero
    ASSERT_GE(cap.size(), lead + expected.size());
    double worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(cap[lead + i] - expected[i]));
    EXPECT_LE(worst, 1e-6);
}

TEST_F(PlaybackCoreAlsa, DoPMarkersAlternateAcrossAGaplessJoin) {
    // Odd lengths in DoP frames (two DSD bytes per channel each), so a marker
    // restarted at the join would repeat.
    const std::string one = g_fixtures + "/one.dsf", two = g_fixtures + "/two.dsf";
    const DsdChannels first = countingChannels(2, 2 * 40001 + 2), second = countingChannels(2, 2 * 30001);
    writeFile(one, dsfBytes(first));
    writeFile(two, dsfBytes(second));
    CoreConfig cfg = configFor("quaveltest");
    cfg.dsdMode = DSDOutputMode::dop;
    const Played p = playToEnd({trackAt(one), trackAt(two)}, cfg, 0.3f);
    EXPECT_FALSE(p.handoff);
    const std::string cap = capture("cap_176400_S24_3LE_2.raw");
    ASSERT_GT(cap.size(), 6u * 70000);
    uint8_t expect = 0;
    size_t frames = 0;
    for (size_t i = 0; i + 6 <= cap.size(); i += 6) {
        const auto left = uint8_t(cap[i + 2]), right = uint8_t(cap[i + 5]);
        if (left == 0 && right == 0 && cap[i] == 0 && cap[i + 1] == 0) continue;  // silence around the stream
        ASSERT_EQ(left, right) << "frame " << frames;
        if (frames == 0) expect = left;
        ASSERT_EQ(left, expect) << "frame " << frames;
        // Two DSD bytes per channel, earliest first, bit order turned from the
        // file's LSB-first; volume 0.3 leaves them alone.
        const bool inFirst = frames < 40002;
        const DsdChannels& src = inFirst ? first : second;
        const size_t k = 2 * (inFirst ? frames : frames - 40002);
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(uint8_t(cap[i + 3 * size_t(ch) + 1]), reverseBits(src[size_t(ch)][k])) << "frame " << frames;
            ASSERT_EQ(uint8_t(cap[i + 3 * size_t(ch)]), reverseBits(src[size_t(ch)][k + 1])) << "frame " << frames;
        }
        expect = expect == 0x05 ? 0xFA : 0x05;
        ++frames;
    }
    EXPECT_EQ(frames, 40002u + 30001u);
}

TEST_F(PlaybackCoreAlsa, DsdConvertedToPcmReachesTheDeviceUnchanged) {
    const std::string dsf = g_fixtures + "/conv.dsf";
    writeFile(dsf, dsfBytes(countingChannels(2, 2822400 / 8 / 4)));  // a quarter second of DSD64
    struct Case {
        DSDOutputMode mode;
        const char* file;
    };
    const Case cases[] = {{DSDOutputMode::pcm88, "cfl_88200_FLOAT_LE_2.raw"},
                          {DSDOutputMode::pcm176, "cfl_176400_FLOAT_LE_2.raw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        CoreConfig cfg = configFor("quaveltestfloat");
        cfg.dsdMode = c.mode;
        playToEnd({trackAt(dsf)}, cfg);
        auto decoder = DecoderFactory::open(dsf, c.mode, 0, [](double) { return false; });
        std::vector<float> ref(size_t(decoder->totalFrames()) * 2);
        ref.resize(size_t(decoder->read(ref.data(), decoder->totalFrames())) * 2);
        std::string bytes(ref.size() * 4, '\0');
        std::memcpy(bytes.data(), ref.data(), bytes.size());
        EXPECT_TRUE(holdsExactly(capture(c.file), bytes, 8));
    }
}

TEST_F(PlaybackCoreAlsa, ASixteenBitFileReachesAThirtyTwoBitDeviceInTheTopBits) {
    const auto flac = flacFile("wide", 44100, 16, 26000);
    const Played p = playToEnd({trackAt(flac)}, configFor("quaveltest32"));
    EXPECT_EQ(p.errors, 0);
    EXPECT_TRUE(holdsExactly(capture("c32_44100_S32_LE_2.raw"), bytesOf(flacReference(flac, 16), 4, 16), 8));
}

TEST_F(PlaybackCoreAlsa, VolumeOrDSPSwitchedOnMidTrackChangesTheRestAndLosesNoFrame) {
    struct Case {
        const char* name;
        bool polarity;  // else the volume goes to one half
    };
    const Case cases[] = {{"volume 0.5", false}, {"polarity inverted", true}};
    const auto flac = flacFile("midway", 44100, 24, 44100 * 4);
    const auto ref = flacReference(flac, 24);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Longer than the engine's buffer, so the DSP reaches the track's end;
        // played three times as fast as real time.
        CoreConfig cfg = configFor("quaveltest");
        bool changed = false;
        playToEnd({trackAt(flac)}, cfg, 1.0f, 0, [&](PlaybackCore& core, const CoreStatus& st) {
            if (changed || !st.playing || st.position <= 0.5) return;
            changed = true;
            if (c.polarity) {
                cfg.chain.modules = {DSPModule::make(DSPKind::polarity)};
                cfg.chainVersion = 1;
                core.setConfig(cfg);
            } else {
                core.setVolume(0.5f, true);
            }
        }, /*pace=*/3.0);
        const std::string cap = capture("cap_44100_S24_3LE_2.raw");
        std::vector<int32_t> got;
        for (size_t i = 0; i + 3 <= cap.size(); i += 3)
            got.push_back(int32_t(uint32_t(uint8_t(cap[i])) << 8 | uint32_t(uint8_t(cap[i + 1])) << 16 |
                                  uint32_t(uint8_t(cap[i + 2])) << 24) >> 8);
        size_t lead = 0;
        while (lead < got.size() && got[lead] == 0) ++lead;
        lead &= ~size_t(1);
        ASSERT_GE(got.size(), lead + ref.size());
        const auto changedValue = [&](int32_t v) {
            return c.polarity ? -v : int32_t(std::lround(double(v) * 0.5));
        };
        // Exact up to the change, then (after a volume ramp of at most one
        // period, or the few milliseconds a chain fades in over) the changed
        // values to the last frame, then silence.
        size_t i = 0;
        while (i < ref.size() && got[lead + i] == ref[i]) ++i;
        EXPECT_GE(i / 2, 22050u) << "changed too early";
        ASSERT_LT(i, ref.size()) << "never changed";
        const size_t ramp = c.polarity ? 2 * size_t(std::lround(PlaybackCore::kRetuneSpliceSeconds * 44100)) : 2 * 8192;
        int worst = 0;
        for (size_t k = i + ramp; k < ref.size(); ++k)
            worst = std::max(worst, std::abs(got[lead + k] - changedValue(ref[k])));
        EXPECT_LE(worst, c.polarity ? 0 : 1);
        EXPECT_TRUE(std::all_of(got.begin() + std::ptrdiff_t(lead + ref.size()), got.end(), [](int32_t v) { return v == 0; }));
    }
}

TEST_F(PlaybackCoreAlsa, AChangeOfToneIsHeardWithinAPeriodAndKeepsEveryFrame) {
    // Played in real time; the whole file is in the engine's buffer long
    // before the change, so only frames taken back can carry it.
    constexpr int kRate = 44100;
    const auto flac = flacFile("tone", kRate, 16, kRate * 3 / 2);
    const auto ref = flacReference(flac, 16);
    const double half = 20 * std::log10(0.5);
    DSPModule preamp = DSPModule::make(DSPKind::preamp);
    preamp.gainDB = half;
    DSPChain preampChain;
    preampChain.modules = {preamp};
    struct Case {
        const char* name;
        PlayingChange change;
    };
    const Case cases[] = {
        {"a chain's preamp to -6 dB", PlayingChange::chain},
        {"ReplayGain switched on at -6 dB", PlayingChange::replayGain},
        {"the digital volume to one half", PlayingChange::volume},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Track t = trackAt(flac);
        t.rgTrack = half;
        CoreConfig cfg = configFor("quaveltest");
        int64_t changedAt = -1;  // frames the output had taken when the change was made
        playToEnd({t}, cfg, 1.0f, 0, [&](PlaybackCore& core, const CoreStatus& st) {
            if (changedAt >= 0 || !st.playing || st.position < 0.4) return;
            changedAt = std::llround(st.position * kRate);
            makeChange(core, cfg, c.change, preampChain);
        });
        ASSERT_GE(changedAt, 0);
        const std::string cap = capture("cap_44100_S16_LE_2.raw");
        const auto* s = reinterpret_cast<const int16_t*>(cap.data());
        const size_t n = cap.size() / 2;
        size_t lead = 0;
        while (lead < n && s[lead] == 0) ++lead;
        lead &= ~size_t(1);
        ASSERT_GE(n, lead + ref.size());
        size_t i = 0;
        while (i < ref.size() && s[lead + i] == ref[i]) ++i;
        ASSERT_LT(i, ref.size()) << "never changed";
        const int64_t heardAt = int64_t(i / 2);
        EXPECT_GE(heardAt, changedAt) << "changed before it was asked for";
        EXPECT_LE(heardAt - changedAt, kRate * 150 / 1000) << "heard late";
        // A short ramp into the change, then every frame of the file at half
        // its level to the last one (none lost or repeated), then silence.
        int worst = 0;
        for (size_t k = i + 2 * 4096; k < ref.size(); ++k)
            worst = std::max(worst, std::abs(int(s[lead + k]) - int(std::lround(ref[k] * 0.5))));
        EXPECT_LE(worst, 1);
        EXPECT_TRUE(std::all_of(s + lead + ref.size(), s + n, [](int16_t v) { return v == 0; })) << "longer than the file";
    }
}

TEST_F(PlaybackCoreAlsa, AConvolutionIsHeardInLineWithTheFileToItsLastFrame) {
    // A response that only halves the level, at the file's rate: the capture
    // is the file at half its level, every frame of it, then silence. The
    // convolution's block of latency once cut off the file's last frames.
    const auto flac = flacFile("convolved", 44100, 16, 22050);
    const auto ref = flacReference(flac, 16);
    makeTapWav(IRStore::shared().dir(), "half.wav", 44100, 0.5f);
    ASSERT_TRUE(IRStore::shared().prepared("half.wav", 44100));
    CoreConfig cfg = configFor("quaveltestfloat");
    DSPModule convolution = DSPModule::make(DSPKind::convolution);
    convolution.irFile = "half.wav";
    cfg.chain.modules = {convolution};
    cfg.chainVersion = 1;
    const Played p = playToEnd({trackAt(flac)}, cfg);
    EXPECT_EQ(p.underruns, 0u);
    const auto cap = floatsOf(capture("cfl_44100_FLOAT_LE_2.raw"));
    size_t lead = 0;
    while (lead < cap.size() && cap[lead] == 0) ++lead;
    lead &= ~size_t(1);
    ASSERT_GE(cap.size(), lead + ref.size()) << "the file's last frames are missing";
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_NEAR(cap[lead + i], 0.5 * ref[i] / 32768.0, 1e-5) << "frame " << i / 2 << " of " << ref.size() / 2;
    EXPECT_TRUE(std::all_of(cap.begin() + std::ptrdiff_t(lead + ref.size()), cap.end(), [](float v) { return v == 0; }))
        << "longer than the file";
}

// A 32-bit FLAC reaches a device that takes 32 bits unaltered: split in two
// at a frame that ends no FLAC block, the halves play as the whole, every
// sample as encoded; a seek starts at the whole frame of its time.
TEST_F(PlaybackCoreAlsa, ThirtyTwoBitFlacReachesAThirtyTwoBitDeviceUnalteredGaplesslyAndFromASeek) {
    constexpr int kRate = 96000;
    const std::vector<int32_t> whole = noise32(100000, 7);
    const auto cut = std::ptrdiff_t(61237) * 2;
    const std::string a = g_fixtures + "/deepA.flac", b = g_fixtures + "/deepB.flac", one = g_fixtures + "/deep.flac";
    ASSERT_TRUE(writeFlac32(a, kRate, {whole.begin(), whole.begin() + cut}));
    ASSERT_TRUE(writeFlac32(b, kRate, {whole.begin() + cut, whole.end()}));
    ASSERT_TRUE(writeFlac32(one, kRate, whole));
    // What the player and the inspector show of the first.
    std::optional<CoreStatus> shown;
    const Played p = playToEnd({trackAt(a), trackAt(b)}, configFor("quaveltest"), 1.0f, 0,
                               [&](PlaybackCore&, const CoreStatus& st) {
                                   if (!shown && st.playing && st.index == 0) shown = st;
                               });
    EXPECT_FALSE(p.handoff);
    EXPECT_EQ(p.underruns, 0u);
    EXPECT_EQ(p.errors, 0);
    EXPECT_TRUE(holdsExactly(capture("cap_96000_S32_LE_2.raw"), bytesOf(whole, 4), 8));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->source, (SourceFormat{"FLAC", kRate, 32, 2, false, true}));
    EXPECT_EQ(shown->source->summary(), "FLAC · 96 kHz · 32 bits");
    EXPECT_DOUBLE_EQ(shown->duration, 61237.0 / kRate);

    SetUp();
    const double at = 0.3;
    playToEnd({trackAt(one)}, configFor("quaveltest"), 1.0f, at);
    const std::vector<int32_t> rest(whole.begin() + std::ptrdiff_t(std::floor(at * kRate)) * 2, whole.end());
    EXPECT_TRUE(holdsExactly(capture("cap_96000_S32_LE_2.raw"), bytesOf(rest, 4), 8));
}

// At 100 % the program's own volume changes no sample: a 32-bit FLAC reaches
// a 32-bit device every bit as encoded, as with a fixed volume.
TEST_F(PlaybackCoreAlsa, AtFullVolumeThirtyTwoBitsReachTheDeviceBitExactWhateverTheVolumeMode) {
    constexpr int kRate = 48000;
    const std::string flac = g_fixtures + "/full32.flac";
    const std::vector<int32_t> samples = makeFlac32(flac, kRate, kRate / 2, 11);
    ASSERT_FALSE(samples.empty());
    for (const bool wished : {false, true}) {
        SCOPED_TRACE(wished ? "a fixed volume" : "the program's own volume");
        SetUp();
        const Played p = playToEnd({trackAt(flac)}, configFor("quaveltest"), 1.0f, 0, {}, 1.0, wished);
        EXPECT_EQ(p.errors, 0);
        EXPECT_TRUE(holdsExactly(capture("cap_48000_S32_LE_2.raw"), bytesOf(samples, 4), 8));
    }
}

// The volume or ReplayGain changed and back again on a 32-bit FLAC: exact up
// to the change, and exact again, every bit, from the ramp back on (what was
// queued is rendered again from the frames the decoder gave, not rounded).
TEST_F(PlaybackCoreAlsa, ThirtyTwoBitSamplesAreExactAgainOnceAChangeIsUndone) {
    constexpr int kRate = 44100;
    const std::string flac = g_fixtures + "/deepback.flac";
    const std::vector<int32_t> ref = makeFlac32(flac, kRate, kRate * 3, 5);
    ASSERT_FALSE(ref.empty());
    struct Case {
        const char* name;
        PlayingChange change;
    };
    for (const Case& c : {Case{"the volume to one half and back", PlayingChange::volume},
                          Case{"ReplayGain at -6 dB on and off", PlayingChange::replayGain}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        Track t = trackAt(flac);
        t.rgTrack = -6;
        CoreConfig cfg = configFor("quaveltest");
        int step = 0;
        int64_t backAt = -1;  // frames played when the change was undone
        playToEnd({t}, cfg, 1.0f, 0, [&](PlaybackCore& core, const CoreStatus& st) {
            if (!st.playing) return;
            if (step == 0 && st.position > 0.5) {
                makeChange(core, cfg, c.change);
                step = 1;
            } else if (step == 1 && st.position > 1.0) {
                core.setVolume(1.0f, true);
                cfg.replayGain = ReplayGainMode::off;
                core.setConfig(cfg);
                backAt = std::llround(st.position * kRate);
                step = 2;
            }
        });
        ASSERT_EQ(step, 2);
        const std::string cap = capture("cap_44100_S32_LE_2.raw");
        std::vector<int32_t> got(cap.size() / 4);
        std::memcpy(got.data(), cap.data(), got.size() * 4);
        size_t lead = 0;
        while (lead < got.size() && got[lead] == 0) ++lead;
        lead &= ~size_t(1);
        ASSERT_GE(got.size(), lead + ref.size());
        size_t i = 0;
        while (i < ref.size() && got[lead + i] == ref[i]) ++i;
        EXPECT_GE(i / 2, size_t(kRate / 2)) << "changed too early";
        ASSERT_LT(i, ref.size()) << "never changed";
        // Heard within 0.15 s of the ask, after a ramp of at most a period.
        const size_t exactFrom = size_t(backAt + kRate * 15 / 100 + 8192) * 2;
        ASSERT_LT(exactFrom, ref.size());
        size_t wrong = 0, first = 0;
        for (size_t k = exactFrom; k < ref.size(); ++k)
            if (got[lead + k] != ref[k] && wrong++ == 0) first = k / 2;
        EXPECT_EQ(wrong, 0u) << "samples not as encoded after the change was undone, the first at frame " << first;
    }
}
